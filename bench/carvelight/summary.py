#!/usr/bin/env python3
"""Prints the scanner's goals against the figures of one bench run: the
results folder holds ours-<mib>-<density>.json and peers-<mib>-<density>.json."""
import glob, json, os, sys

def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except OSError:
        return None

def verdict(ok):
    return "met" if ok else "NOT met"

def main():
    folder = sys.argv[1]
    runs = []
    for path in glob.glob(os.path.join(folder, "ours-*.json")):
        key = os.path.basename(path)[len("ours-"):-len(".json")]
        runs.append((key, load(path), load(os.path.join(folder, f"peers-{key}.json"))))
    runs.sort(key=lambda r: (r[1]["mib"], -float(r[0].split("-")[1])))
    print("== goals")
    for key, ours, peers in runs:
        blk, emb = ours["block-aligned"], ours["byte-granular"]
        line = [f"{ours['mib']:.0f} MiB fill {key.split('-')[1]} (load {ours['load']:.1f}):",
                f"block-aligned {blk['time'] / ours['cat']:.2f}x cat ({verdict(blk['time'] <= 2 * ours['cat'])})"]
        if peers:
            pr = peers.get("photorec (block)")
            if pr:
                line.append(f"{pr['time'] / blk['time']:.1f}x PhotoRec's speed "
                            f"({verdict(pr['time'] >= 2 * blk['time'])}), exact {blk['exact']} vs "
                            f"{pr['exact']} ({verdict(blk['exact'] >= pr['exact'])})")
            fm = peers.get("foremost (byte by byte)")
            if fm:
                line.append(f"byte-granular {fm['time'] / emb['time']:.1f}x foremost byte by byte "
                            f"({verdict(fm['time'] >= 5 * emb['time'])})")
        worst = min(blk["worst_format"], emb["worst_format"])
        line.append(f"worst format recall {100 * worst:.1f}% ({verdict(worst >= 0.99)})")
        rss = max(blk["rss"], emb["rss"])
        line.append(f"peak {rss} MiB ({verdict(rss < 64)})")
        print(" ".join(line[:2]) + "\n  " + "\n  ".join(line[2:]))
    for path in sorted(glob.glob(os.path.join(folder, "used-*.json"))):
        used = load(path)
        peers = load(path.replace("used-", "usedpeers-")) or {}
        pr = peers.get("photorec (block)")
        blk = used["block-aligned"]
        print(f"used card {used['mib']:.0f} MiB (load {used['load']:.1f}): {used['files']} intact files")
        for label in ("block-aligned", "byte-granular", "direct recovery"):
            r = used[label]
            print(f"  {label}: exact {r['exact']}/{used['files']} "
                  f"({verdict(r['exact'] == used['files'])}), {r['time']:.2f} s, "
                  f"past the next intact file {r.get('past', 0)} ({verdict(r.get('past', 0) == 0)})")
        if pr:
            print(f"  PhotoRec: exact {pr['exact']}/{used['files']}, {pr['time']:.2f} s; "
                  f"ours never fewer ({verdict(blk['exact'] >= pr['exact'])})")
    print("== throughput by size (MiB/s, block-aligned / byte-granular)")
    for density in sorted({k.split("-")[1] for k, _, _ in runs}, reverse=True):
        rates = [(o["mib"], o["mib"] / o["block-aligned"]["time"], o["mib"] / o["byte-granular"]["time"])
                 for k, o, _ in runs if k.split("-")[1] == density]
        print(f"fill {density}: " + ", ".join(f"{m:.0f} MiB {b:.0f} / {e:.0f}" for m, b, e in rates))
        # Flat: no size from 1 GiB up falls below 90% of the 1 GiB rate (smaller
        # images are dominated by the first window and the thread pool's start).
        base = [r for r in rates if r[0] >= 1024]
        if len(base) > 1:
            for label, i in (("block-aligned", 1), ("byte-granular", 2)):
                lo = min(r[i] for r in base[1:]) / base[0][i]
                print(f"  {label}: largest sizes at {100 * lo:.0f}% of {base[0][0]:.0f} MiB's rate "
                      f"({verdict(lo >= 0.9)})")

main()
