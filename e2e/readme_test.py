#!/usr/bin/env python3
"""The shell examples of the README and the guides, run as a sysop would
run them.

The documents are read in the order of DOCUMENTS and their blocks run as
one sequence in one scratch directory, so a guide's example may use a
board that an earlier example wrote.

Fenced blocks by their info string:
  sh           run in order, each with `sh -e`, from a scratch home, on
               boards under /srv/bbs (which is the scratch directory's
               srv/bbs: every "/srv/bbs" of a block and of its output is
               that), with a web server's /var/www (likewise the
               scratch directory's var/www), which holds no html: a
               block makes it; /usr/local/share is the one the install
               blocks installed; `sudo` runs its command as the test's own
               user (the owner of the scratch directory, root in CI); the
               programs are the ones the `sh install` blocks installed.
               Each must end with exit code 0.
  text output  what the sh block before it printed (standard output and
               standard error together), line ends and trailing blanks
               aside; the time of day in a stampout line and the time of
               a report ("updated 06-15-95 08:30") are not compared.
               The date and time of a log line (a stampin line's date
               and time, a stampout line's date) that the run wrote now,
               within the hour before its block ended, read month first
               or day first, stand for the document's: the sample board's
               calls began minutes before it was written.
  sh install   run first, from a directory whose build-programs is the
               build under test, with DESTDIR in the scratch directory.
  sh build     the project's own commands: each line must begin a line
               of .ci/run, which runs them.
  sh system    changes the machine; not run (the package check checks it).
A block of any other kind that starts with "sh" fails the test.

The template that the sysop's guide writes must be the one shipped
(stampreport/templates/LASTCALL.TPL), and STAMP.TXT must show it and
its output as the guide does.

Usage: readme_test.py SOURCE_DIR BUILD_DIR
"""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

DOCUMENTS = ("README.md", "docs/sysop-guide.md", "docs/developer-guide.md")
STAMPOUT_LINE = re.compile(r"^(  (?:\d{6}|------) )\d{4}$")
# A log line's date and time: a stampin line's, a stampout line's date
# (its time of day is not compared).
STAMPIN_STAMP = re.compile(r"^(. )(\d{6} \d{4})( .. - .*)$")
STAMPOUT_STAMP = re.compile(r"^(  )(\d{6})( HHMM)$")
RECENT_MINUTES = 60
# The time a report was made (the template's @UPDATED@).
UPDATED = re.compile(r"(updated )\d\d[-/]\d\d[-/]\d\d \d\d:\d\d")


def blocks(document, name):
    """The fenced blocks: (info string, text, "file:line")."""
    found = []
    lines = document.split("\n")
    i = 0
    while i < len(lines):
        m = re.match(r"^```(.*)$", lines[i])
        if not m:
            i += 1
            continue
        info, start = m.group(1).strip(), i + 1
        i += 1
        while i < len(lines) and lines[i] != "```":
            i += 1
        found.append((info, "\n".join(lines[start:i]) + "\n",
                      f"{name}:{start}"))
        i += 1
    return found


def normal(text):
    out = []
    for line in text.replace("\r", "").split("\n"):
        line = line.rstrip()
        out.append(UPDATED.sub(r"\1DATE TIME",
                               STAMPOUT_LINE.sub(r"\1HHMM", line)))
    while out and out[-1] == "":
        out.pop()
    return out


def recent_stamps(end):
    """The "YYMMDD HHMM" of each minute of the hour before `end`, month
    first and day first."""
    stamps = set()
    for minutes in range(RECENT_MINUTES + 1):
        t = end - datetime.timedelta(minutes=minutes)
        stamps.add(t.strftime("%y%m%d %H%M"))
        stamps.add(t.strftime("%y%d%m %H%M"))
    return stamps


def same_lines(shown, printed, recent):
    """Whether the document's lines are what the block printed, a log
    line's date and time of the run itself standing for the document's."""
    if len(shown) != len(printed):
        return False
    recent_dates = {stamp[:6] for stamp in recent}
    for doc, out in zip(shown, printed):
        if doc == out:
            continue
        matched = False
        for pattern, fresh in ((STAMPIN_STAMP, recent),
                               (STAMPOUT_STAMP, recent_dates)):
            d, o = pattern.match(doc), pattern.match(out)
            if (d and o and d.group(1) == o.group(1) and
                    d.group(3) == o.group(3) and o.group(2) in fresh):
                matched = True
        if not matched:
            return False
    return True


def environment(scratch, path):
    env = {
        "PATH": path,
        "HOME": os.path.join(scratch, "home"),
        "LANG": "C.UTF-8",
        "TERM": "dumb",
    }
    for name in ("TMPDIR", "TZ"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def indented_block(lines, start):
    """The lines indented by two blanks from the first such line at or
    after start, without the indent, up to the next unindented line."""
    i = start
    while i < len(lines) and not lines[i].startswith("  "):
        i += 1
    block = []
    while i < len(lines) and (lines[i].startswith("  ") or lines[i] == ""):
        block.append(lines[i][2:])
        i += 1
    while block and block[-1] == "":
        block.pop()
    return block, i


def check_template_example(source, found):
    """The guide's template is the shipped one; STAMP.TXT shows the same
    template and the same output as the guide, whose output the run of
    its block checked."""
    failures = []
    with open(os.path.join(source, "stampreport", "templates",
                           "LASTCALL.TPL"), "rb") as f:
        shipped = f.read().decode("cp437").replace("\r\n", "\n")
    opening = "cat > LASTCALL.TPL <<'END'\n"
    guide_template = guide_output = None
    for index, (info, text, _) in enumerate(found):
        if info == "sh" and opening in text:
            guide_template = text.split(opening, 1)[1].split("\nEND\n")[0]
            if index + 1 < len(found) and found[index + 1][0] == "text output":
                guide_output = found[index + 1][1]
    if guide_template is None or guide_output is None:
        return ["the sysop's guide shows no LASTCALL.TPL with its output"]
    if guide_template + "\n" != shipped:
        failures.append("the sysop's guide's LASTCALL.TPL is not "
                        "stampreport/templates/LASTCALL.TPL")
    with open(os.path.join(source, "dos", "STAMP.TXT"),
              encoding="cp437") as f:
        manual = f.read().split("\n")
    starts = [i for i, line in enumerate(manual)
              if line.startswith("LASTCALL.TPL, the plain one")]
    if not starts:
        return failures + ["STAMP.TXT shows no LASTCALL.TPL"]
    template, after = indented_block(manual, starts[0])
    output, _ = indented_block(manual, after)
    if template != guide_template.split("\n"):
        failures.append("STAMP.TXT's LASTCALL.TPL is not the guide's:\n" +
                        "\n".join(template))
    if normal("\n".join(output)) != normal(guide_output):
        failures.append("STAMP.TXT's output of LASTCALL.TPL is not the "
                        "guide's:\n" + "\n".join(output))
    return failures


def main():
    source, build = sys.argv[1], sys.argv[2]
    found = []
    for name in DOCUMENTS:
        with open(os.path.join(source, name), encoding="utf-8") as f:
            found += blocks(f.read(), name)
    with open(os.path.join(source, ".ci", "run"), encoding="utf-8") as f:
        ci_lines = {line.strip() for line in f}
    failures = []
    scratch = os.path.realpath(tempfile.mkdtemp(prefix="readme-"))
    try:
        bbs = os.path.join(scratch, "srv", "bbs")
        home = os.path.join(scratch, "home")
        root = os.path.join(scratch, "root")
        work = os.path.join(scratch, "work")
        www = os.path.join(scratch, "var", "www")
        standins = os.path.join(scratch, "standins")
        for d in (bbs, home, work, www, standins):
            os.makedirs(d)
        sudo = os.path.join(standins, "sudo")
        with open(sudo, "w", encoding="utf-8") as f:
            f.write('#!/bin/sh\nexec "$@"\n')
        os.chmod(sudo, 0o755)
        os.symlink(os.path.realpath(build), os.path.join(work,
                                                         "build-programs"))
        system_path = "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
        ran = 0

        for info, text, line in found:
            if info == "sh install":
                env = environment(scratch, system_path)
                env["DESTDIR"] = root
                done = subprocess.run(["sh", "-e", "-c", text], cwd=work,
                                      env=env, capture_output=True,
                                      text=True)
                if done.returncode != 0:
                    failures.append(f"{line}: install block failed:\n"
                                    f"{done.stdout}{done.stderr}")
                ran += 1
        bin_dir = os.path.join(root, "usr", "local", "bin")
        shared = os.path.join(root, "usr", "local", "share")
        for program in ("stampin", "stampout", "stamp-sample-board"):
            if not os.access(os.path.join(bin_dir, program), os.X_OK):
                failures.append(f"the install blocks installed no {program}")
        if failures:
            raise SystemExit("\n".join(failures))

        env = environment(scratch, ":".join((bin_dir, standins,
                                             system_path)))
        last_output = None
        ended = None
        for info, text, line in found:
            if info == "sh":
                script = text.replace("/srv/bbs", bbs).replace(
                    "/var/www", www).replace("/usr/local/share",
                                             shared)
                done = subprocess.run(["sh", "-e", "-c", script], cwd=home,
                                      env=env, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True)
                ended = datetime.datetime.now()
                last_output = done.stdout.replace(bbs, "/srv/bbs").replace(
                    www, "/var/www")
                if done.returncode != 0:
                    failures.append(f"{line}: exit code "
                                    f"{done.returncode}:\n{last_output}")
                ran += 1
            elif info == "text output":
                if last_output is None:
                    failures.append(f"{line}: output without a block")
                elif not same_lines(normal(text), normal(last_output),
                                    recent_stamps(ended)):
                    failures.append(
                        f"{line}: the block before printed:\n"
                        f"{last_output}\nbut the document shows:\n{text}")
                last_output = None
            elif info == "sh build":
                for command in text.strip().split("\n"):
                    command = command.strip()
                    if not any(c == command or c.startswith(command + " ")
                               for c in ci_lines):
                        failures.append(f"{line}: .ci/run does not "
                                        f"run '{command}'")
            elif info in ("sh install", "sh system"):
                pass
            elif info.startswith("sh"):
                failures.append(f"{line}: unknown block '{info}'")
        if ran == 0:
            failures.append("the documents have no block to run")
        failures += check_template_example(source, found)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("\n\n".join(failures))
        return 1
    print(f"README and guides: {ran} blocks ran as printed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
