#!/usr/bin/python3
# Starts each dialog under the desktop's accessibility bus and reads it as a screen reader
# does: every button, check box, field, list and progress bar must be announced by name.
#
# check-atspi.py <accessdialog program>
import os
import subprocess
import sys
import time

import pyatspi

CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE,
    pyatspi.ROLE_PROGRESS_BAR, pyatspi.ROLE_PAGE_TAB,
}
# What each dialog must announce, at least: a name a user hears for a known control.
EXPECTED = {
    "preferences": ["OK", "Cancel", "Referral ID"],
    "inventory": ["Items", "Select all Common items", "Select all items with a weight of 13"],
    "progress": ["Stop", "Cube in progress"],
}
LIMIT = 60


def find_application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        try:
            if application is not None and application.get_process_id() == pid:
                return application
        except Exception:
            continue
    return None


def walk(node, names, unnamed, depth=0):
    if node is None or depth > 40:
        return
    try:
        role = node.getRole()
        name = node.name or ""
        states = node.getState()
    except Exception:
        return
    if not states.contains(pyatspi.STATE_SHOWING) and depth > 1:
        return
    if role in CONTROLS:
        if name.strip():
            names.add(name.replace("&", ""))
        else:
            unnamed.append("%s at depth %d" % (node.getRoleName(), depth))
    if role in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST):
        return
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), names, unnamed, depth + 1)


def check(program, kind):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    child = subprocess.Popen([program, kind], env=env)
    try:
        deadline = time.monotonic() + LIMIT
        missing = EXPECTED[kind]
        while time.monotonic() < deadline:
            application = find_application(child.pid)
            if application is not None:
                names, unnamed = set(), []
                walk(application, names, unnamed)
                missing = [name for name in EXPECTED[kind] if name not in names]
                if not missing:
                    if unnamed:
                        print("%s: controls without a name: %s" % (kind, ", ".join(unnamed)))
                        return False
                    print("%s: %d controls announced by name" % (kind, len(names)))
                    return True
            if child.poll() is not None:
                print("%s: the dialog ended with %s" % (kind, child.returncode))
                return False
            time.sleep(0.2)
        print("%s: not announced within %d s: %s" % (kind, LIMIT, ", ".join(missing)))
        return False
    finally:
        child.terminate()
        child.wait(timeout=LIMIT)


def main():
    ok = True
    for kind in EXPECTED:
        ok = check(sys.argv[1], kind) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
