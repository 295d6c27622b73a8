"""The examples run as their documentation says."""

import os
import subprocess
import sys

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def example(name, *args):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *args],
                          capture_output=True, text=True, timeout=300)


def test_random_agent_plays_its_episodes():
    r = example("random_agent.py", "--episodes", "3", "--max-moves", "50")
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert [l.split(":")[0] for l in lines[:3]] == ["episode 0", "episode 1", "episode 2"]
    assert lines[3] == "ZZZZZZZZZ"


def test_random_agent_names_a_bad_labyrinth(tmp_path):
    r = example("random_agent.py", str(tmp_path / "none.lab"))
    assert r.returncode == 3
    assert r.stderr.strip() == f"random_agent.py: {tmp_path / 'none.lab'}: No such file or directory"


def test_compare_policies_prints_the_ratios():
    r = example("compare_policies.py", "--count", "3", "--size", "11x9", "--vis", "3")
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[0] == "3 labyrinths: maze 11x9, vis 3, blocks 0"
    assert [l.split(":")[0] for l in lines[1:4]] == ["seed   1", "seed   2", "seed   3"]
    assert lines[4].startswith("wall follower  won ")
    assert lines[5].startswith("built-in robot won 3 of 3; cost / full-knowledge cost: median ")
    r = example("compare_policies.py", "--size", "2x2")
    assert r.returncode == 2 and "size needs WxH" in r.stderr
