#!/bin/sh
# Regenerates the login screen's picture (and any other screen test that honours
# APP_SCREENSHOT_DIR) into the folder given, default out/screens.
# Usage: App/tools/screenshots.sh [build-folder] [out-folder]
# The build folder is one `./dev` makes: build/debug (`./dev build`, the default) or build/asan
# (`./dev test`).
set -e
build=${1:-build/debug}
out=${2:-out/screens}
tests="$build/App/Login/app_login_tests"
if [ ! -x "$tests" ]; then
    echo "no $tests: run ./dev build first (or name build/asan after ./dev test)" >&2
    exit 1
fi
mkdir -p "$out"
APP_SCREENSHOT_DIR=$(cd "$out" && pwd) "$tests" --gtest_filter='*Screenshot*'
echo "pictures in $out"
