"""Lists every element of a compound file as olefile reads it.

One line per element: "d<TAB>path" for a storage, "f<TAB>path<TAB>size<TAB>crc32"
for a stream. olefile is told to fail on any structure it finds incorrect.
"""
import sys
import zlib

import olefile


def main(path):
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    try:
        for entry in ole.listdir(streams=True, storages=True):
            name = "/".join(entry)
            if ole.get_type(entry) == olefile.STGTY_STREAM:
                data = ole.openstream(entry).read()
                if len(data) != ole.get_size(entry):
                    raise SystemExit(f"{name}: read {len(data)} of {ole.get_size(entry)} bytes")
                print(f"f\t{name}\t{len(data)}\t{zlib.crc32(data):08x}")
            else:
                print(f"d\t{name}")
    finally:
        ole.close()


if __name__ == "__main__":
    main(sys.argv[1])
