#!/bin/sh
# Regenerates the login screen's picture (and any other screen test that honours
# APP_SCREENSHOT_DIR) into the folder given, default out/screens.
# Usage: App/tools/screenshots.sh [build-folder] [out-folder]
set -e
build=${1:-build/lead}
out=${2:-out/screens}
mkdir -p "$out"
APP_SCREENSHOT_DIR=$(cd "$out" && pwd) "$build/App/Login/app_login_tests" --gtest_filter='*Screenshot*'
echo "pictures in $out"
