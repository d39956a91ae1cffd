#!/usr/bin/env python3
"""qpk try's prediction held against the real updater (the try scenarios).

  try-compare.py snapshot OUT.json ROOT...
      every file and folder below each host folder ROOT: bytes (a digest),
      last-write time in 100 ns ticks, status-change time, read-only flag
  try-compare.py unchanged BEFORE.json AFTER.json
      the two snapshots are the same in every byte and every time
  try-compare.py same NATIVE.json WINE.json ROOT=ROOT...
      the native qpk's and qpk.exe's predictions are the same, paths aside:
      each pair names a folder as the native qpk saw it (host path) and as
      qpk.exe saw it (Windows path); the drive letter of the space check
      and the inputs themselves are left out
  try-compare.py summary PREDICTION.json
      the prediction in a few lines for the transcript
  try-compare.py script PREDICTION.json UPDATER [--before F] [--after-start F]
                 [--after-opening F]
      the driver script that plays the updater as the prediction assumes:
      Next twice, each box answered as predicted, the completion page's
      button or, short of space, Abort; the files hold driver lines to put
      before the start, after it, and after the opening page (a running
      game, a second updater: what the prediction assumes away)
  try-compare.py outcome PREDICTION.json RUN.txt BEFORE.json AFTER.json
                 MEMBERS_DIR LETTER=HOST... [--assumed-boxes N]
      what happened (the driver's lines of the run, the snapshots around
      it) against the prediction: the boxes in order (caption, text,
      buttons, icon, owner; the first N real ones are what the prediction
      assumes away), the pages, the exit code, and every file: bytes, time
      and read-only flag, as the prediction's entries leave them (a written
      file holds its member's bytes from MEMBERS_DIR with the member's
      time; a touched save file keeps its bytes and gets a later time; a
      copied file holds its source's bytes and time).  Windows paths are
      read through LETTER=HOST, the prefix's drives.

Prints what differs and exits with 1 when anything does.
"""
import hashlib
import json
import os
import sys

EPOCH_TICKS = 116444736000000000  # FILETIME of 1970-01-01
RUNNING_PAGE = "アップデートを実行しています"


def load(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def ticks_of(ns):
    return ns // 100 + EPOCH_TICKS


def snapshot(roots):
    out = {}
    for root in roots:
        if not os.path.isdir(root):
            continue
        for folder, dirs, files in os.walk(root):
            for name in dirs + files:
                path = os.path.join(folder, name)
                # A link is seen as Windows sees it: the file it names, whose
                # bytes and times a write changes; that it stays a link is
                # held apart.
                st = os.stat(path)
                entry = {"folder": os.path.isdir(path), "ticks": ticks_of(st.st_mtime_ns),
                         "ctime": st.st_ctime_ns, "read_only": not st.st_mode & 0o200,
                         "link": os.readlink(path) if os.path.islink(path) else None}
                if not entry["folder"]:
                    with open(path, "rb") as f:
                        entry["digest"] = hashlib.sha256(f.read()).hexdigest()
                out[path] = entry
    return out


def digest_of(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def report(problems, good):
    for p in problems:
        print(p)
    if not problems:
        print(good)
    return 1 if problems else 0


# --- The two predictions, paths aside -------------------------------------

def normalise(document, roots):
    """The prediction with each root replaced by its placeholder and the
    separators after it made slashes; the drive letter of the space check
    replaced in every text."""
    drive = document.get("space", {}).get("drive") or ""

    def text(s):
        for root, name in roots:
            if s.lower().startswith(root.lower()):
                rest = s[len(root):].replace("\\", "/")
                return name + rest
        if drive:
            s = s.replace(drive + " ", "<drive> ")
        return "<drive>" if drive and s == drive else s

    def walk(value):
        if isinstance(value, dict):
            return {k: walk(v) for k, v in value.items()}
        if isinstance(value, list):
            return [walk(v) for v in value]
        if isinstance(value, str):
            return text(value)
        return value

    doc = walk({k: v for k, v in document.items() if k not in ("update", "installation")})
    doc.get("space", {}).pop("available", None)
    return doc


def differences(a, b, where=""):
    if type(a) is not type(b):
        return ["%s: %r against %r" % (where or "/", a, b)]
    if isinstance(a, dict):
        out = []
        for k in list(a) + [k for k in b if k not in a]:
            if k not in a or k not in b:
                out.append("%s/%s: only in %s" % (where, k, "the native one" if k in a else "qpk.exe's"))
            else:
                out += differences(a[k], b[k], where + "/" + k)
        return out
    if isinstance(a, list):
        if len(a) != len(b):
            return ["%s: %d items against %d" % (where, len(a), len(b))]
        out = []
        for i, (x, y) in enumerate(zip(a, b)):
            out += differences(x, y, "%s/%d" % (where, i))
        return out
    return [] if a == b else ["%s: %r against %r" % (where, a, b)]


def same(native_path, wine_path, pairs):
    native_roots, wine_roots = [], []
    for i, pair in enumerate(pairs):
        host, windows = pair.split("=", 1)
        name = "<root%d>" % i
        native_roots.append((host.rstrip("/"), name))
        wine_roots.append((windows.rstrip("\\"), name))
    key = lambda r: -len(r[0])
    a = normalise(load(native_path), sorted(native_roots, key=key))
    b = normalise(load(wine_path), sorted(wine_roots, key=key))
    found = differences(a, b)
    return report(["qpk.exe predicts otherwise: " + d for d in found[:10]],
                  "qpk.exe under Wine: the same prediction")


# --- The driver script ------------------------------------------------------

def box_line(m):
    buttons = "[OK] [キャンセル]" if "Cancel" in m["buttons"] else "[OK]"
    icon = "icon" if m["icon"] == "error" else "no-icon"
    return "box %s | %s | %s %s | owner %s" % (m["caption"], m["text"].replace("\r", "\\r"),
                                               buttons, icon, m["owner"])


def driver_script(p, updater, before="", after_start="", after_opening=""):
    lines = [before] if before else []
    lines.append("start u " + updater)
    if after_start:
        lines.append(after_start)
    messages = p["messages"]
    answer = lambda m: ["box", "answer " + m["answer"]]
    for m in messages:
        if m["step"] == "startup":
            lines += answer(m)
    if p["startup"]["passed"]:
        lines += ['caption "%s"' % p["startup"]["caption"], "page"]
        if after_opening:
            lines.append(after_opening)
        lines += ["press 次へ", "page", "press 次へ"]
        stop = p["stop"]
        if stop and stop["key"] == "RequiredDiskSpace":
            lines += ["page", "press 中止"]
        for m in messages:
            if m["step"] not in ("startup", "end"):
                lines += answer(m)
        if p["completes"]:
            lines += ["page", "press 完了"]
    for m in messages:
        if m["step"] == "end":
            lines += answer(m)
    lines.append("exit u")
    return "\n".join(lines) + "\n"


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    except OSError:
        return ""


# --- The prediction for the transcript ----------------------------------------

def summary(p):
    s = p["startup"]
    out = ["try: startup " + ("passes" if s["passed"] else "stops: " + s["stopped_at"])]
    sp = p["space"]
    if sp["checked"]:
        out.append("try: RequiredDiskSpace %d, %s" %
                   (sp["required"], "%d short" % sp["shortfall"] if sp["shortfall"] else "enough"))
    if p["entries"]:
        out.append("try: " + ", ".join(
            "%s %s%s" % (e["key"], e["action"], " (%s)" % e["cause"] if e["cause"] else "")
            for e in p["entries"]))
    for m in p["messages"]:
        out.append("try: " + box_line(m) + ("" if m["answer"] == "OK" else " > " + m["answer"]))
    out.append("try: exit %d, %d change(s)" % (p["exit_code"], len(p["written"])))
    return "\n".join(out)


# --- What happened against the prediction ----------------------------------

class Drives:
    def __init__(self, pairs):
        self.roots = {}
        for pair in pairs:
            letter, host = pair.split("=", 1)
            self.roots[letter.upper()] = host

    def host(self, windows):
        """The host path of a Windows path, found as Windows finds names:
        each existing component without regard to case."""
        root = self.roots[windows[0].upper()]
        path = root
        for part in [p for p in windows[2:].split("\\") if p]:
            match = part
            if os.path.isdir(path):
                for name in os.listdir(path):
                    if name.lower() == part.lower():
                        match = name
                        break
            path = os.path.join(path, match)
        return path


def expected_state(p, before, members, drives):
    want = {k: dict(v) for k, v in before.items()}
    touched = []
    member_files = {n.upper(): os.path.join(members, n) for n in os.listdir(members)}
    for w in p["written"]:
        if w.endswith("\\"):
            want[drives.host(w.rstrip("\\"))] = {"folder": True, "read_only": False}
    for e in p["entries"]:
        action = e["action"]
        if action in ("write", "same"):
            path = drives.host(e["path"])
            want[path] = {"folder": False, "digest": digest_of(member_files[e["member"].upper()]),
                          "ticks": e["member_ticks"], "read_only": False,
                          "link": before.get(path, {}).get("link")}
        elif action == "keep" and e["read_only_cleared"]:
            want[drives.host(e["path"])]["read_only"] = False
        elif action == "touch":
            path = drives.host(e["path"])
            if not want[path]["read_only"]:
                touched.append(path)
        elif action == "copy":
            for f in e["files"]:
                source = drives.host(f["source"])
                want[drives.host(f["path"])] = {
                    "folder": False, "digest": digest_of(source),
                    "ticks": ticks_of(os.stat(source).st_mtime_ns), "read_only": False,
                    "link": None}
    return want, touched


def compare_files(p, before, after, members, drives):
    want, touched = expected_state(p, before, members, drives)
    problems = []
    for path in sorted(set(want) | set(after)):
        w, g = want.get(path), after.get(path)
        if w is None or g is None:
            problems.append("%s: %s" % (path, "not predicted, but there" if w is None
                                        else "predicted, but not there"))
            continue
        if w["folder"] or g["folder"]:
            if w["folder"] != g["folder"]:
                problems.append("%s: a folder on one side only" % path)
            continue
        if path in touched:
            if g["digest"] != w["digest"] or g["ticks"] <= w["ticks"]:
                problems.append("%s: a touched save file keeps its bytes and gets a later time" % path)
            continue
        for key in ("digest", "ticks", "read_only", "link"):
            if w[key] != g[key]:
                problems.append("%s: %s predicted %s, is %s" % (path, key, w[key], g[key]))
    return problems, sum(1 for k in after if not after[k]["folder"])


def outcome(p, run_path, before, after, members, drives, assumed_boxes):
    with open(run_path, encoding="utf-8") as f:
        run = [line.rstrip("\n") for line in f]
    real_boxes = [l for l in run if l.startswith("box ")][assumed_boxes:]
    predicted_boxes = [box_line(m) for m in p["messages"]]
    problems = []
    if real_boxes != predicted_boxes:
        problems.append("boxes: predicted %s, shown %s" % (predicted_boxes, real_boxes))
    real_pages = [l[5:].split(" | ")[0] for l in run if l.startswith("page ")]
    predicted_pages = [t.replace("\r", "\\r") for t in p["pages"] if t != RUNNING_PAGE]
    # A page is read again after Back; each is counted once in order.
    seen = [t for i, t in enumerate(real_pages) if i == 0 or t != real_pages[i - 1]]
    if seen != predicted_pages:
        problems.append("pages: predicted %s, shown %s" % (predicted_pages, seen))
    exits = [l for l in run if l.startswith("exit u ")]
    code = exits[-1].split()[-1] if exits else "none"
    if code != str(p["exit_code"]):
        problems.append("exit code: predicted %d, was %s" % (p["exit_code"], code))
    if any(l.startswith("driver exit status") or l.startswith("timeout") for l in run):
        problems.append("the driver did not get through: " + run[-1])
    file_problems, files = compare_files(p, before, after, members, drives)
    problems += file_problems
    return report(problems, "updater: as predicted (%d file(s) there, %d box(es), exit %s)"
                  % (files, len(real_boxes), code))


def main(argv):
    verb, args = argv[1], argv[2:]
    if verb == "snapshot":
        with open(args[0], "w", encoding="utf-8") as f:
            json.dump(snapshot(args[1:]), f)
        return 0
    if verb == "unchanged":
        a, b = load(args[0]), load(args[1])
        found = ["the prediction changed %s" % k for k in sorted(set(a) | set(b))
                 if a.get(k) != b.get(k)]
        return report(found[:10], "the predictions left the installation as it was")
    if verb == "same":
        return same(args[0], args[1], args[2:])
    if verb == "summary":
        print(summary(load(args[0])))
        return 0
    if verb == "script":
        hooks = {"--before": "", "--after-start": "", "--after-opening": ""}
        rest = args[2:]
        for i in range(0, len(rest), 2):
            hooks[rest[i]] = read_text(rest[i + 1])
        sys.stdout.write(driver_script(load(args[0]), args[1], hooks["--before"],
                                       hooks["--after-start"], hooks["--after-opening"]))
        return 0
    if verb == "outcome":
        assumed = 0
        rest = args[5:]
        if "--assumed-boxes" in rest:
            i = rest.index("--assumed-boxes")
            assumed = int(rest[i + 1])
            rest = rest[:i] + rest[i + 2:]
        return outcome(load(args[0]), args[1], load(args[2]), load(args[3]), args[4],
                       Drives(rest), assumed)
    print("try-compare.py: unknown verb " + verb, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
