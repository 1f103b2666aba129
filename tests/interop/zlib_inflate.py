"""Inflates one zlib stream from standard input to standard output.

Fails unless the input is exactly one whole stream: cut data and bytes after
its end are errors, not a shorter or a longer result.
"""
import sys
import zlib


def main():
    inflater = zlib.decompressobj()
    data = inflater.decompress(sys.stdin.buffer.read()) + inflater.flush()
    if not inflater.eof:
        raise SystemExit("the zlib stream is cut short")
    if inflater.unused_data:
        raise SystemExit(f"{len(inflater.unused_data)} bytes follow the zlib stream")
    sys.stdout.buffer.write(data)


if __name__ == "__main__":
    main()
