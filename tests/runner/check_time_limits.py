#!/usr/bin/env python3
"""Every test of the build has a time limit of its own, so that a test folder that forgets to call
hwid_limit_test_times() is found here rather than by a run that hangs.

check_time_limits.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys

ctest, build = sys.argv[1:3]
listing = json.loads(
    subprocess.run([ctest, "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True).stdout)
unlimited = [
    test["name"] for test in listing["tests"]
    if not any(p["name"] == "TIMEOUT" for p in test.get("properties", []))
]
for name in unlimited:
    print(f"no time limit: {name}")
print(f"{len(listing['tests']) - len(unlimited)} tests with a time limit, {len(unlimited)} without")
sys.exit(1 if unlimited else 0)
