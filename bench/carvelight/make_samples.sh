#!/bin/bash
# Makes one small sample file per format with Debian tools, into $1.
set -u
out=${1:?folder}
mkdir -p "$out"
cd "$out" || exit 1
q() { "$@" >/dev/null 2>&1 || echo "sample failed: $*" >&2; }
[ -f src.ppm ] || q convert -size 320x240 plasma:fractal src.ppm
for f in jpg png gif bmp tiff webp psd ico; do
  [ -f "sample.$f" ] || q convert src.ppm -resize 64x64 "sample.$f"
done
if [ ! -s sample.pdf ]; then
  python3 - <<'PY'
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
out = bytearray(b"%PDF-1.4\n")
offs = []
for i, o in enumerate(objs, 1):
    offs.append(len(out))
    out += b"%d 0 obj\n" % i + o + b"\nendobj\n"
x = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offs:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
open("sample.pdf", "wb").write(out)
PY
fi
[ -f tone.wav ] || q sox -n -r 22050 -c 1 tone.wav synth 1.5 sine 440
for f in wav aiff flac ogg; do [ -f "sample.$f" ] || q sox tone.wav "sample.$f"; done
[ -f sample.mp3 ] || q ffmpeg -y -i tone.wav -codec:a libmp3lame -b:a 64k sample.mp3
[ -f sample.m4a ] || q ffmpeg -y -i tone.wav -c:a aac -b:a 64k sample.m4a
[ -f sample.wma ] || q ffmpeg -y -i tone.wav -c:a wmav2 sample.wma
vid="-f lavfi -i testsrc=duration=1:size=160x120:rate=10"
[ -f sample.mp4 ] || q ffmpeg -y $vid -c:v mpeg4 sample.mp4
[ -f sample.mov ] || q ffmpeg -y $vid -c:v mpeg4 sample.mov
[ -f sample.3gp ] || q ffmpeg -y $vid -c:v h263 -s 176x144 sample.3gp
[ -f sample.mkv ] || q ffmpeg -y $vid -c:v mpeg4 sample.mkv
[ -f sample.webm ] || q ffmpeg -y $vid -c:v libvpx sample.webm
[ -f sample.avi ] || q ffmpeg -y $vid -c:v mpeg4 sample.avi
[ -f sample.mpg ] || q ffmpeg -y $vid -c:v mpeg2video -f vob sample.mpg
[ -f sample.ts ] || q ffmpeg -y $vid -c:v mpeg2video -f mpegts sample.ts
[ -f sample.flv ] || q ffmpeg -y $vid -c:v flv sample.flv
[ -f sample.wmv ] || q ffmpeg -y $vid -c:v wmv2 sample.wmv
printf '<?xml version="1.0"?>\n<root><a>text</a></root>\n' > sample.xml
printf '<!DOCTYPE html>\n<html><head><title>t</title></head><body>hello</body></html>\n' > sample.html
printf '{\\rtf1\\ansi hello}\n' > sample.rtf
[ -f sample.txt ] || printf 'Shopping list\nmilk, eggs, bread\n- call the plumber about the kitchen tap\nMeeting notes from Tuesday: the budget was approved.\n' > sample.txt
[ -f sample.csv ] || { echo "id,item,quantity,price"; seq 1 40 | awk '{print $1",item "$1","$1*3","$1".50"}'; } > sample.csv
[ -f sample.zip ] || q zip -q sample.zip sample.xml sample.html
[ -f sample.gz ] || { gzip -c src.ppm > sample.gz; }
[ -f sample.bz2 ] || { bzip2 -c src.ppm > sample.bz2; }
[ -f sample.xz ] || { xz -c src.ppm > sample.xz; }
[ -f sample.7z ] || q 7z a sample.7z sample.xml
[ -f sample.tar ] || q tar cf sample.tar sample.xml sample.html
[ -f sample.sqlite ] || q sqlite3 sample.sqlite "create table t(a,b); insert into t values(1,'x');"
[ -f sample.elf ] || cp /bin/true sample.elf
rm -f src.ppm tone.wav
find . -size 0 -delete
ls "$out" | wc -l >&2
