#pragma once

#include <string>

// The toast bar with the app logo ("logo_") and one line of text, shown for 1.0 s.
void showLogoToastBar(const std::string& text);
// The toast bar's error style: the error mark and one line of text, shown for 1.0 s.
void showErrorToastBar(const std::string& text);
