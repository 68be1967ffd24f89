#pragma once

#include "App/main/Tour.h"

// The contacts, friend search, blacklist, robot list, chat settings with the push options and
// the chat login: screens no app screen opens, opened by class name. A teacher's chat account is
// on line on a connection of its own and accepts the tour parent's friend request.
TourPart chatContactsTour();
