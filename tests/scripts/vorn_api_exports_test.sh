#!/bin/sh
# The shipped platform-services library exports the VORN_ calls and none of the test scripting, and
# the program loads that one rather than the scripted test variant.
# usage: vorn_api_exports_test.sh libvorn_api.so program
set -eu
exports=$(nm -D --defined-only "$1")
echo "$exports" | grep -q ' VORN_AccountLogIn$' || { echo "VORN_AccountLogIn is not exported by $1"; exit 1; }
if echo "$exports" | grep VornScript_; then
  echo "$1 exports test scripting"
  exit 1
fi
needed=$(readelf -d "$2" | grep NEEDED)
echo "$needed" | grep -q 'libvorn_api\.so' || { echo "$2 does not load libvorn_api.so"; exit 1; }
if echo "$needed" | grep scripted; then
  echo "$2 loads the scripted test variant"
  exit 1
fi
