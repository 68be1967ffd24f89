#pragma once

#include <string>

// The contacts, friend search, blacklist, robot list, chat settings with the push options and
// the chat login: screens no app screen opens, opened by class name.
std::string chatContactsTour();
