#!/usr/bin/env python3
"""Builds a disk image of contiguous sample files and a manifest of where
each one lies. Files start on 4096-byte boundaries; the space after each
file up to the boundary is zero; one block in eight between files is random
bytes (as on a used disk). An optional fourth argument, the share of the
image the files fill (0.1: a tenth), puts random bytes between them."""
import json, os, random, sys

def load_pool(samples):
    """(extension, bytes) of every non-empty sample file, in name order."""
    pool = []
    for name in sorted(os.listdir(samples)):
        with open(os.path.join(samples, name), "rb") as f:
            data = f.read()
        if data:
            pool.append((name.rsplit(".", 1)[-1], data))
    return pool


def main():
    samples, image, size_mib = sys.argv[1], sys.argv[2], int(sys.argv[3])
    density = float(sys.argv[4]) if len(sys.argv) > 4 else 1.0
    rnd = random.Random(7)
    pool = load_pool(samples)
    size = size_mib << 20
    manifest = []
    pos = 0
    chunk = bytearray()
    with open(image, "wb") as out:
        i = 0
        while True:
            ext, data = pool[i % len(pool)]
            i += 1
            gap = 4096 * (1 if rnd.random() < 0.125 else 0)
            if density < 1.0:
                gap += (int(len(data) * (1 / density - 1)) + 4095) // 4096 * 4096
            need = gap + len(data) + 4096
            if pos + need > size:
                break
            if gap:
                out.write(rnd.randbytes(gap))
                pos += gap
            out.write(data)
            manifest.append({"offset": pos, "length": len(data), "ext": ext})
            pos += len(data)
            pad = (-pos) % 4096
            out.write(b"\0" * pad)
            pos += pad
        out.write(b"\0" * (size - pos))
    with open(image + ".json", "w") as f:
        json.dump(manifest, f)
    print(f"{len(manifest)} files in {size_mib} MiB", file=sys.stderr)

if __name__ == "__main__":
    main()
