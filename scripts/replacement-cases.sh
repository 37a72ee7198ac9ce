#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one kelmora-convert over the file-system cases of a replacement and prints what each gave:
# a long new name, a hard link, an ACL with a deny entry and a wide mask, a user attribute, another
# user's file in a sticky folder, and a full disk in a folder closed to new files. Run as root
# (it changes owners and mounts a small tmpfs in a private mount namespace).
#
#   scripts/replacement-cases.sh CONVERTER
set -u
C=$(realpath "$1")
d=$(mktemp -d)
cd "$d" || exit 1
chmod 755 "$d"
# A 128 x 128 bitmap of noise, whose JPEG is larger than the old targets.
python3 - <<'PY'
import struct,random
w,h=128,128
random.seed(9)
rows=b''.join(bytes(random.randrange(256) for _ in range(w*3)) for _ in range(h))
hdr=b'BM'+struct.pack('<IHHI',54+len(rows),0,0,54)+struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(rows),2835,2835,0,0)
open('s.bmp','wb').write(hdr+rows)
PY
long=$(python3 -c "print('图'*80+'aaaa.jpg')"); echo "1. new name of $(printf %s "$long" | wc -c) bytes:"
"$C" s.bmp "$long"; echo "   exit $?; exists: $(test -f "$long" && echo yes || echo no)"
echo old > t.jpg; ln t.jpg u.jpg
"$C" s.bmp t.jpg; echo "2. hard link: exit $?; other name $(cmp -s t.jpg u.jpg && echo 'has the new bytes' || echo 'still has the old bytes')"
echo old > a.jpg; chmod 640 a.jpg; setfacl -m u:nobody:---,g::r--,m::rw- a.jpg
echo "3. ACL before: $(getfacl -cp a.jpg 2>/dev/null | tr '\n' ' ')"
"$C" s.bmp a.jpg; echo "   after (exit $?): $(getfacl -cp a.jpg 2>/dev/null | tr '\n' ' ')  mode $(stat -c %A a.jpg)"
echo old > x.jpg; setfattr -n user.tag -v kept x.jpg
"$C" s.bmp x.jpg; echo "4. user.tag after (exit $?): $(getfattr --only-values -n user.tag x.jpg 2>&1)"
mkdir -m 1777 sticky; echo old > sticky/o.jpg; chown daemon sticky/o.jpg; chmod 666 sticky/o.jpg
setpriv --reuid=nobody --regid=nogroup --clear-groups "$C" s.bmp sticky/o.jpg; echo "5. other user's file in a sticky folder, as nobody: exit $?; owner $(stat -c %U sticky/o.jpg); size $(stat -c %s sticky/o.jpg)"
cd / && rm -rf "$d"
# 6. full disk, as nobody, in a folder closed to new files, with a writable 20,000-byte target
src=$(mktemp /tmp/noiseXXXX.bmp); chmod 644 "$src"
python3 -c "
import struct,random
w=h=256; random.seed(3); rows=bytes(random.randrange(256) for _ in range(w*h*3))
open('$src','wb').write(b'BM'+struct.pack('<IHHI',54+len(rows),0,0,54)+struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(rows),2835,2835,0,0)+rows)"
m=$(mktemp -d)
unshare -m bash -c "
mount -t tmpfs -o size=128k tmpfs $m && cd $m && mkdir closed && head -c 20000 /dev/urandom > closed/t.jpg && chmod 666 closed/t.jpg && chmod 755 closed
dd if=/dev/zero of=fill bs=1k 2>/dev/null; before=\$(sha1sum < closed/t.jpg)
msg=\$(setpriv --reuid=nobody --regid=nogroup --clear-groups $C $src closed/t.jpg 2>&1); rc=\$?
echo \"6. full disk, closed folder, as nobody: exit \$rc: \$msg\"
echo \"   old target \$( [ \"\$(sha1sum < closed/t.jpg)\" = \"\$before\" ] && echo intact || echo CHANGED), \$(stat -c %s closed/t.jpg) bytes\"
"
rm -rf "$m" "$src"
