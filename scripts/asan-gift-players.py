#!/usr/bin/env python3
# Recompiles the gift players, the engine host and the gift engine with GCC's AddressSanitizer and
# UndefinedBehaviorSanitizer, and links test_gift_animations with them over the normal build's
# libraries (the rest of the application stays uninstrumented), without a second full build.
#
#   scripts/asan-gift-players.py [BUILD_DIR [OUT_DIR]]     (J=jobs, default 2)
#
# Then run, from BUILD_DIR, with the usual offscreen variables and
#   EGL_PLATFORM=surfaceless LD_PRELOAD=/usr/lib/<arch>/dri/swrast_dri.so
#   LSAN_OPTIONS=suppressions=<source>/tests/lsan.supp
#   ASAN_OPTIONS=verify_asan_link_order=0:new_delete_type_mismatch=0
#   OUT_DIR/test_gift_animations --gtest_filter='GiftPlayersTest.*:GiftQueueTest.*'
# (new_delete_type_mismatch=0: Qt WebEngine's own page teardown trips it, in code not ours.)
import json, os, re, shlex, subprocess, sys
from concurrent.futures import ThreadPoolExecutor
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else root + "/build"
dest = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else build + "/asan-gifts"
out = dest + "/obj"
os.makedirs(out, exist_ok=True)
pick = re.compile(r"(Luvo/(Gift(AnimView|AnimGate|Cocos2dAnimView|GifAnimView|ParticleAnimView|ShapeAnimView|SWFAnimView|SequenceAnimView|CountView|GLView)|CCApplicationImpl|LuvoZipArchive|MovingAwardView|VideoChatViewControllerGiftAnim)\.cpp"
                  r"|platform/worker_sleep\.cpp|native/src/giftengine/.*\.cpp|tests/gifts/(gift_fixture|gift_players_test|gift_queue_test|gift_seed_anim_test)\.cpp)$")
cmds = json.load(open(build + "/compile_commands.json"))
jobs = []
seen = set()
for e in cmds:
    f = os.path.relpath(e["file"], root)
    if not pick.search(f):
        continue
    # the test's own objects: only those of test_gift_animations; library objects: once each
    a = shlex.split(e["command"])
    o = a[a.index("-o") + 1]
    if f.startswith("tests/") and "test_gift_animations" not in o:
        continue
    if f in seen:
        continue
    seen.add(f)
    a = [x for x in a if not x.endswith("ccache")]
    obj = os.path.join(out, f.replace("/", "_") + ".o")
    a[a.index("-o") + 1] = obj
    a += ["-fsanitize=address,undefined", "-fno-omit-frame-pointer", "-Wno-invalid-pch"]
    jobs.append((f, o, obj, a, e["directory"]))
def run(j):
    f, o, obj, a, d = j
    if os.path.exists(obj) and os.path.getmtime(obj) > os.path.getmtime(os.path.join(root, f)):
        return f, 0, ""
    r = subprocess.run(a, cwd=d, capture_output=True, text=True)
    return f, r.returncode, r.stderr[-2000:]
with ThreadPoolExecutor(int(os.environ.get("J", "2"))) as pool:
    for f, rc, err in pool.map(run, jobs):
        print(rc, f, flush=True)
        if rc:
            print(err); sys.exit(1)
link = subprocess.run(["ninja", "-C", build, "-t", "commands", "bin/test_gift_animations"], capture_output=True, text=True).stdout.strip().splitlines()[-1]
a = shlex.split(next(part for part in link.split("&&") if "c++" in part or "g++" in part).strip())
a = [x for x in a if not x.endswith("ccache")]
test_objs = {o: obj for f, o, obj, _, _ in jobs if f.startswith("tests/")}
lib_objs = [obj for f, o, obj, _, _ in jobs if not f.startswith("tests/")]
a = [test_objs.get(x, x) for x in a]
a[a.index("-o") + 1] = dest + "/test_gift_animations"
# library replacements go before the first library on the line
first_lib = next(i for i, x in enumerate(a) if x.endswith(".a") or x.endswith(".so") or x.startswith("-l") or x.startswith("-Wl,"))
a = a[:first_lib] + lib_objs + a[first_lib:] + ["-fsanitize=address,undefined"]
r = subprocess.run(a, cwd=build, capture_output=True, text=True)
print("link", r.returncode, r.stderr[-4000:])
