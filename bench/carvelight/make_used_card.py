#!/usr/bin/env python3
"""Builds the image of a used card: intact sample files on 4096-byte
clusters, mixed with the fragments that deleted and partly overwritten files
leave behind, in old random data.

   make_used_card.py SAMPLES IMAGE MIB

Fragments: the head of a file whose rest was written over by the file after
it; a header whose size fields are garbage (a ZIP member with its sizes
unset, a stored ZIP member announcing megabytes and no directory, a BMP of
2 GiB, a PNG whose IDAT announces 2 GiB, a WAV of 2 GiB, a TAR member of
8 GiB); the tail of a file without its head. IMAGE.json lists the intact
files (offset, length, ext), IMAGE.fragments.json the fragments (offset,
length, what)."""
import json, os, random, struct, sys, zlib

from make_image import load_pool

CLUSTER = 4096


def garbage_headers(rnd, pool):
    """Headers whose size fields are garbage, each with some bytes after it."""
    by_ext = {ext: data for ext, data in pool}
    out = []
    name = b"photos/holiday-0001-large.jpg"
    zip_unset = (b"PK\x03\x04" + struct.pack("<HHHHHIII", 20, 0, 8, 0, 0, 0x12345678,
                                               0xFFFFFFFF, 0xFFFFFFFF)
                 + struct.pack("<HH", len(name), 0) + name)[:58]
    out.append(("zip sizes unset", zip_unset))
    stored = (b"PK\x03\x04" + struct.pack("<HHHHHIII", 10, 0, 0, 0, 0, 0x12345678, 3 << 20, 3 << 20)
              + struct.pack("<HH", 9, 0) + b"movie.mov" + rnd.randbytes(3000))
    out.append(("zip member goes on", stored))
    bmp = (b"BM" + struct.pack("<IIII", 0x80000000, 0, 54, 40) + struct.pack("<iiHH", 64, 64, 1, 24)
           + struct.pack("<IIiiII", 0, 0, 2835, 2835, 0, 0) + rnd.randbytes(1000))
    out.append(("bmp of 2 GiB", bmp))
    if "png" in by_ext:
        png = by_ext["png"][:33] + struct.pack(">I", 0x7FFFFFF0) + b"IDAT" + rnd.randbytes(2000)
        out.append(("png idat of 2 GiB", png))
    if "wav" in by_ext:
        wav = bytearray(by_ext["wav"][:44])
        wav[4:8] = struct.pack("<I", 0x7FFFFFF0)
        wav[40:44] = struct.pack("<I", 0x7FFFFFD0)
        out.append(("wav of 2 GiB", bytes(wav) + rnd.randbytes(2000)))
    tar = bytearray(512)
    tar[0:9] = b"notes.txt"
    tar[100:107] = b"0000644"
    tar[124:135] = b"77777777777"
    tar[136:147] = b"14000000000"
    tar[156] = ord("0")
    tar[257:263] = b"ustar\0"
    tar[263:265] = b"00"
    tar[148:156] = b" " * 8
    tar[148:155] = b"%06o\0" % sum(tar)
    out.append(("tar member of 8 GiB", bytes(tar) + rnd.randbytes(1500)))
    return out


def main():
    samples, image, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
    rnd = random.Random(15)
    pool = load_pool(samples)
    garbage = garbage_headers(rnd, pool)
    size = size_mib << 20
    manifest, fragments = [], []
    pos = 0

    def align(x):
        return (x + CLUSTER - 1) // CLUSTER * CLUSTER

    with open(image, "wb") as out:
        def put(data):
            nonlocal pos
            out.write(data)
            pos += len(data)

        def old_data(n):
            # Old data: mostly random (compressed media), some zeroed.
            put(b"\0" * n if rnd.random() < 0.2 else rnd.randbytes(n))

        # Files fill about a tenth of the card; the rest is old data.
        mean_gap = max(CLUSTER, (size // 1000) // CLUSTER * CLUSTER)
        while True:
            ext, data = pool[rnd.randrange(len(pool))]
            choice = rnd.random()
            frag = None
            if choice < 0.30:
                other = pool[rnd.randrange(len(pool))][1]
                cut = max(64, int(len(other) * rnd.uniform(0.2, 0.8)))
                frag = ("head of a file", other[:cut])
            elif choice < 0.45:
                frag = garbage[rnd.randrange(len(garbage))]
            elif choice < 0.50:
                other = pool[rnd.randrange(len(pool))][1]
                frag = ("tail of a file", other[len(other) // 2:])
            gap = CLUSTER * rnd.randrange(0, 2 * mean_gap // CLUSTER)
            need = gap + (align(len(frag[1])) if frag else 0) + align(len(data)) + CLUSTER
            if pos + need > size:
                break
            old_data(gap)
            if frag:
                what, fb = frag
                fragments.append({"offset": pos, "length": len(fb), "what": what})
                put(fb)
                # The rest of the fragment's cluster is old data.
                old_data(align(pos) - pos)
            manifest.append({"offset": pos, "length": len(data), "ext": ext})
            put(data)
            put(b"\0" * (align(pos) - pos))
        put(rnd.randbytes(size - pos))
    with open(image + ".json", "w") as f:
        json.dump(manifest, f)
    with open(image + ".fragments.json", "w") as f:
        json.dump(fragments, f)
    print(f"used card: {len(manifest)} intact files and {len(fragments)} fragments in "
          f"{size_mib} MiB", file=sys.stderr)


main()
