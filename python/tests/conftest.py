"""The package from this folder's parent, loading the library that TESSEL_LIBRARY names (the
build's bin/libtessel.so by default)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.dirname(HERE))
os.environ.setdefault("TESSEL_LIBRARY", os.path.join(ROOT, "build", "linux", "bin", "libtessel.so"))
