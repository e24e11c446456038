#!/usr/bin/env python3
"""What the README says of the project's own commands, held to what they
do: the usage that `./build.sh` without a command prints, and the sample
of the skipped tests' reasons that `./build.sh test` ends with.

- The usage names every command that build.sh takes, and every command
  the README says it lists, and it is the whole comment at the top of
  build.sh, not a part of it.
- Each line of the README's sample ("  PREFIX/NAME and N more: ...", or
  "  NAME: ..." for a test skipped alone) names a test of this build,
  and the build has N + 1 tests under that prefix, which are the tests
  that one reason skips there.

Usage: claims_test.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile


def usage_failures(source):
    failures = []
    script = open(f"{source}/build.sh").read().split("\n")
    header = []
    for line in script[1:]:
        if not line.startswith("#"):
            break
        header.append(re.sub(r"^# ?", "", line))
    done = subprocess.run([f"{source}/build.sh"], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL)
    if done.returncode != 2:
        failures.append(f"./build.sh without a command: exit code "
                        f"{done.returncode}, not 2")
    shown = done.stderr.rstrip("\n").split("\n")
    if shown != header:
        failures.append("./build.sh without a command prints:\n"
                        + done.stderr + "\nnot the whole comment at its "
                        "top:\n" + "\n".join(header))
    listed = set(re.findall(r"^  \./build\.sh (\S+)", done.stderr, re.M))
    taken = set()
    for labels in re.findall(r"^  ([a-z|]+)\)$", "\n".join(script), re.M):
        taken.update(labels.split("|"))
    taken -= {"help"}
    for command in sorted(taken - listed):
        failures.append(f"the usage does not list the command '{command}'")
    readme = open(f"{source}/README.md").read()
    said = re.search(r"`\./build\.sh` without a command lists the others:"
                     r"(.*?)\.\n", readme, re.S)
    if said is None:
        failures.append("the README does not say what ./build.sh lists")
    else:
        for command in re.findall(r"`([a-z]+)`", said.group(1)):
            if command not in listed:
                failures.append(f"the README says the usage lists "
                                f"'{command}'; it does not")
    return failures


def test_listing(build):
    """ctest's list of the build's tests. ctest writes its Testing folder
    even to list them, and that folder's LastTest.log is the one that the
    test run around this test is writing (build.sh reads the reasons of
    the skips from it): the list is made from a copy of the build's
    CTestTestfile.cmake files, which name everything else by full path."""
    with tempfile.TemporaryDirectory() as mirror:
        for folder, _, files in os.walk(build):
            if "CTestTestfile.cmake" in files:
                place = os.path.join(mirror, os.path.relpath(folder, build))
                os.makedirs(place, exist_ok=True)
                shutil.copy(os.path.join(folder, "CTestTestfile.cmake"),
                            place)
        return subprocess.run(["ctest", "--test-dir", mirror, "-N"],
                              capture_output=True, text=True, check=True)


def sample_failures(source, build):
    failures = []
    readme = open(f"{source}/README.md").read()
    sample = re.search(r"```text\nSkipped tests, and why:\n(.*?)```",
                       readme, re.S)
    if sample is None:
        return ["the README shows no sample of the skipped tests"]
    listing = test_listing(build)
    tests = re.findall(r"Test +#\d+: (\S+)", listing.stdout)
    for line in sample.group(1).rstrip("\n").split("\n"):
        m = re.match(r"^  (\S+?)(?: and (\d+) more)?: ", line)
        if m is None:
            failures.append(f"a sample line not as build.sh prints one: "
                            f"{line}")
            continue
        name = m.group(1)
        if name not in tests:
            failures.append(f"the sample names {name}, not a test of "
                            f"this build")
        if m.group(2) is None:
            continue
        more = int(m.group(2))
        prefix = name.split("/")[0]
        under = [t for t in tests if t.startswith(prefix + "/")]
        if len(under) != more + 1:
            failures.append(f"the sample says {name} and {more} more; "
                            f"this build has {len(under)} tests under "
                            f"{prefix}/, so 'and {len(under) - 1} more'")
    return failures


def main():
    source, build = sys.argv[1], sys.argv[2]
    failures = usage_failures(source) + sample_failures(source, build)
    if failures:
        print("\n".join(failures))
        return 1
    print("README: the usage and the skipped tests' sample hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
