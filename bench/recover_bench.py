#!/usr/bin/python3
"""Times `zelarmt recover` against `zelarmt check` of the same file, on a sound
archive, on ordinary damage of it, and on inputs made to be as costly as can
be for a recovery scan, and an archive of one 16 MiB object (for recover's
memory). Prints a table: the file, its size, each command's
wall time (the best of three runs) and peak resident memory.

Usage: bench/recover_bench.py [TOOL] [--size MB]
  TOOL     the zelarmt executable (default build/tools/zelarmt)
  --size   the size of the archives in MB (default 32)
"""
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

MAGIC = bytes([0x89]) + b"ZARC\r\n\x1a"


def run(arguments, runs=3):
    """The best wall time of `runs` runs, the largest peak RSS (MB) as
    /usr/bin/time gives it, and the exit status."""
    best, peak, status = None, 0, 0
    for _ in range(runs):
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + arguments, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        peak = max(peak, int(done.stderr.strip().splitlines()[-1]) / 1024)
        status = done.returncode
    return best, peak, status


def frames_of(data):
    """The frame offsets of a sound archive."""
    count = struct.unpack_from("<I", data, 12)[0]
    offsets, at = [], 24
    for _ in range(count):
        offsets.append(at)
        at += 12 + struct.unpack_from("<I", data, at)[0]
    return offsets


def main():
    arguments = sys.argv[1:]
    size_mb = 32
    if "--size" in arguments:
        at = arguments.index("--size")
        size_mb = int(arguments[at + 1])
        del arguments[at:at + 2]
    tool = arguments[0] if arguments else "build/tools/zelarmt"
    folder = tempfile.mkdtemp(prefix="zelarmt-recover-bench-")
    files = {}
    sound_path = os.path.join(folder, "sound.zar")
    # 1,586 bytes and 14 objects a repeat.
    subprocess.run([tool, "sample", "--repeat", str(size_mb * 1000000 // 1586), sound_path], check=True)
    sound = open(sound_path, "rb").read()
    offsets = frames_of(sound)
    size = len(sound)
    middle = offsets[len(offsets) // 2]
    rng = random.Random(1)

    def put(name, data):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
        files[name] = path

    files["sound"] = sound_path
    first_length = bytearray(sound)
    first_length[24] ^= 0x01
    put("the first object's length flipped", first_length)
    sector = bytearray(sound)
    sector[middle + 5:middle + 5 + (1 << 20)] = bytes(1 << 20)
    put("1 MiB zeroed in the middle", sector)
    random_sector = bytearray(sound)
    random_sector[middle + 5:middle + 5 + (1 << 20)] = rng.randbytes(1 << 20)
    put("1 MiB of random bytes in the middle", random_sector)
    put("1 byte inserted in the middle", sound[:middle + 20] + b"\x5a" + sound[middle + 20:])
    header = bytearray(sound)
    header[12] ^= 0x01
    header[offsets[1]] ^= 0x01
    put("no sound header, one length flipped", header)
    # Without a sound header the index of the first sound frame after a
    # sector is tried, not given by the count.
    for name, damaged in (("zeroed", sector), ("random bytes", random_sector)):
        unsound = bytearray(damaged)
        unsound[12] ^= 0x01
        put(f"no sound header, 1 MiB {name} in the middle", unsound)
    put("the archive twice", sound + sound)
    # Inputs made for the scan: every position a frame that fits...
    put("adversarial: lengths that all fit", sound[:24] + b"\x00\x00\x01\x00" * (size // 4))
    # ...every 12 bytes an empty frame, which all chain to the end...
    put("adversarial: zeros after a header", sound[:24] + bytes(size))
    # ...1-byte frames chaining to the end, none of which holds, without a
    # sound header (so that indices are tried)...
    one = bytearray()
    while len(one) < size:
        one += struct.pack("<I", 1) + rng.randbytes(9)
    put("adversarial: 1-byte frames, no header", bytes(24) + bytes(one))
    # ...and frames that claim the rest of the file, each followed by one
    # that holds inside that claim.
    claims = bytearray(sound[:24])
    for index, at in enumerate(offsets):
        length = struct.unpack_from("<I", sound, at)[0]
        claims += sound[at:at + 12 + length]
        if index % 2 == 0:
            claims += struct.pack("<I", 0) + bytes(8)
    claimed = bytearray(claims)
    at = 24
    for index, start in enumerate(offsets):
        at += 12 + struct.unpack_from("<I", sound, start)[0]
        if index % 2 == 0:
            struct.pack_into("<I", claimed, at, len(claimed) - at - 12)
            at += 12
    put("adversarial: frames claiming the rest", bytes(claimed))
    # One large object after a damaged small one: recover's memory is a
    # constant and that object, held once.
    large_json = os.path.join(folder, "large.jsonl")
    with open(large_json, "w") as out:
        out.write('{"object":0,"bytes":"' + "07" * 100 + '"}\n')
        out.write('{"object":1,"bytes":"' + "5a" * (16 << 20) + '"}\n')
        out.write('{"object":2,"bytes":"' + "09" * 50 + '"}\n')
    large_path = os.path.join(folder, "large.zar")
    subprocess.run([tool, "from-json", large_json, large_path], check=True)
    os.unlink(large_json)
    large = bytearray(open(large_path, "rb").read())
    os.unlink(large_path)
    large[24 + 12 + 5] ^= 0x01
    put("a 16 MiB object after a damaged one", bytes(large))

    print(f"| Input ({size / 1e6:.0f} MB archives) | check | recover | recover's memory |")
    print("|---|---|---|---|")
    for name, path in files.items():
        out = os.path.join(folder, "out.zar")
        check_time, _, _ = run([tool, "check", "--quiet", path])
        recover_time, recover_peak, status = run([tool, "recover", path, out])
        print(f"| {name} ({os.path.getsize(path) / 1e6:.0f} MB) | {check_time:.3f} s | {recover_time:.3f} s "
              f"(exit {status}) | {recover_peak:.0f} MB |")
        if os.path.exists(out):
            os.unlink(out)
    for path in files.values():
        os.unlink(path)
    os.rmdir(folder)


if __name__ == "__main__":
    main()
