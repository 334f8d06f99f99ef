"""The baseline: vornax built at another git revision, for the cold-cache
table's comparison.  The revision is checked out as a git worktree in the
bench's build folder (outside the tracked tree) and built there with the
bench's own build type; both are reused while the revision stays the same."""
import os
import shlex
import shutil
import subprocess

from trees import log, output, run

HERE = os.path.dirname(os.path.abspath(__file__))


def git(*args, cwd=HERE):
    return output(["git", "-C", cwd] + list(args)).strip()


def baseline_vornax(build, rev):
    """(path of the baseline's vornax, its short commit), or (None, why not)."""
    try:
        commit = git("rev-parse", "--verify", f"{rev}^{{commit}}")
        short = git("rev-parse", "--short", commit)
    except subprocess.CalledProcessError:
        return None, f"{rev} is no commit of this repository"
    place = os.path.join(build, "baseline")
    src, out = os.path.join(place, "src"), os.path.join(place, "build")
    try:
        current = os.path.isdir(src) and git("rev-parse", "HEAD", cwd=src) == commit
    except subprocess.CalledProcessError:
        current = False
    try:
        if not current:
            log(f"baseline: a worktree of {short} in {src}")
            if os.path.exists(src):
                subprocess.run(["git", "-C", HERE, "worktree", "remove", "--force", src],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
                shutil.rmtree(src, ignore_errors=True)
            run(["git", "-C", HERE, "worktree", "prune"])
            run(["git", "-C", HERE, "worktree", "add", "--detach", src, commit],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            shutil.rmtree(out, ignore_errors=True)
        log(f"baseline: building vornax at {short}")
        run(["cmake", "-S", src, "-B", out, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], stdout=subprocess.DEVNULL)
        run(["cmake", "--build", out, "--target", "vornax"], stdout=subprocess.DEVNULL)
    except subprocess.CalledProcessError as e:
        return None, f"the baseline {short} did not build ({shlex.join(e.cmd)})"
    vornax = os.path.join(out, "finder", "vornax")
    if not os.access(vornax, os.X_OK):
        return None, f"the baseline {short} built no finder/vornax"
    return vornax, short

