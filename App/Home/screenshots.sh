#!/bin/sh
# Regenerates the pictures of the home screen and the open side menu into out/ (or $1).
# Usage: App/Home/screenshots.sh [folder]   (after ./dev build; BUILD_DIR picks another build)
set -e
here=$(cd "$(dirname "$0")/../.." && pwd)
dir=${1:-$here/out}
build=${BUILD_DIR:-$here/build/debug}
mkdir -p "$dir"
SCREENSHOT_DIR=$(cd "$dir" && pwd) "$build/App/Home/app_home_tests" --gtest_filter='HomeScreenshotTest.*'
echo "screenshots written to $dir"
