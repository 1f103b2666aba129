"""Writes one stream of a compound file, as olefile reads it, to standard output.

Usage: olefile_cat.py <file> <path>, the path's parts separated by "/".
olefile is told to fail on any structure it finds incorrect.
"""
import sys

import olefile


def main(path, stream):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    try:
        data = ole.openstream(stream.split("/")).read()
    finally:
        ole.close()
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
