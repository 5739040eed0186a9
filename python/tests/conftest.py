"""Fixtures of the Python package's tests: the zelarmt tool, the sample archive and the tool's JSON dump."""
import json
import os
import subprocess

import pytest


@pytest.fixture(scope="session")
def tool():
    """The zelarmt tool of the build (ZELARMT_TOOL, set by ctest)."""
    path = os.environ.get("ZELARMT_TOOL")
    if not path or not os.access(path, os.X_OK):
        pytest.skip("the zelarmt tool is not built (ZELARMT_TOOL)")
    return path


@pytest.fixture(scope="session")
def sample(tool, tmp_path_factory):
    """The tool's sample archive: one record of each type."""
    path = tmp_path_factory.mktemp("sample") / "sample.zar"
    subprocess.run([tool, "sample", str(path)], check=True)
    return path


@pytest.fixture(scope="session")
def dump_json(tool):
    """dump_json(path): the lines of `zelarmt dump --json path`, parsed."""
    def run(path):
        output = subprocess.run([tool, "dump", "--json", str(path)], check=True, capture_output=True, text=True)
        return [json.loads(line) for line in output.stdout.splitlines()]
    return run
