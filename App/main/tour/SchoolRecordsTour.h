#pragma once

#include <string>

// The school's records as a parent and as a teacher: attendance (the own calendar, full
// attendance, a class's month and a child's calendar) and the class address books.
std::string schoolRecordsTour();
