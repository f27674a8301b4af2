#!/usr/bin/env bash
# Remakes the archives of this folder with the peer tools and writes manifest.json
# (the files each must give: names, sizes, SHA-256). Kept so a fixture can be
# made again; the tests only read what is committed.
# Needs: 7z, xz, lzma, bzip2, zstd, lz4, lzip, genisoimage, cpio, ar, rpmbuild.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The tree: text, random bytes, an empty file, a non-ASCII name and a link.
mkdir -p src/docs/sub src/bin
for i in $(seq 0 39); do echo "Line $i of the readme: the quick brown fox jumps over the lazy dog."; done > src/readme.txt
head -c 3000 /dev/urandom > src/bin/data.bin
: > src/docs/sub/empty.txt
for i in 1 2 3 4 5; do echo "Unicode name"; done > "src/docs/naïve café.txt"
ln -s ../readme.txt src/docs/readme-link
find src -exec touch -h -d '2024-05-06 07:08:09 UTC' {} +

cd src
tar_of() { tar --owner=0 --group=0 --numeric-owner --sort=name -cf - readme.txt bin docs; }
# 7z: one archive per method of its own, two with a password.
for m in LZMA LZMA2 PPMd Deflate BZip2; do
    7z a -bd -t7z -m0=$m "$out/m_$m.7z" readme.txt bin docs > /dev/null
done
7z a -bd -t7z -mf=BCJ "$out/m_BCJ.7z" readme.txt bin docs > /dev/null
7z a -bd -t7z -mf=BCJ2 "$out/m_BCJ2.7z" readme.txt bin docs > /dev/null
7z a -bd -t7z -psecret "$out/encrypted.7z" readme.txt > /dev/null
7z a -bd -t7z -psecret -mhe=on "$out/encrypted_headers.7z" readme.txt > /dev/null
# TAR under every compressor, and one file alone under each.
tar_of | xz > "$out/tree.tar.xz"
tar_of | xz > "$out/tree.txz"
tar_of | bzip2 > "$out/tree.tar.bz2"
tar_of | zstd -q > "$out/tree.tar.zst"
tar_of | lz4 -q > "$out/tree.tar.lz4"
tar_of | lzip > "$out/tree.tar.lz"
xz < readme.txt > "$out/readme.txt.xz"
lzma < readme.txt > "$out/readme.txt.lzma"
bzip2 < readme.txt > "$out/readme.txt.bz2"
zstd -q < readme.txt > "$out/readme.txt.zst"
lz4 -q < readme.txt > "$out/readme.txt.lz4"
lzip < readme.txt > "$out/readme.txt.lz"
# ISO 9660 with Rock Ridge and Joliet names; cpio (new ASCII and old portable); ar.
genisoimage -quiet -no-pad -R -J -o "$out/tree.iso" . 2> /dev/null
find readme.txt bin docs | sort | cpio --quiet -o -H newc > "$out/tree.cpio"
find readme.txt bin docs | sort | cpio --quiet -o -H odc > "$out/tree_odc.cpio"
ar rc "$out/members.a" readme.txt bin/data.bin
# A Debian-style package: ar members debian-binary, control and data TARs.
echo 2.0 > debian-binary
tar_of | xz > data.tar.xz
tar -cJf control.tar.xz readme.txt
ar rc "$out/package.deb" debian-binary control.tar.xz data.tar.xz
cd ..

# RPM: a package carrying readme.txt and bin/data.bin below /opt/tree.
mkdir -p rpm/SPECS
cat > rpm/SPECS/tree.spec <<SPEC
Name: tree
Version: 1
Release: 1
Summary: fixture
License: none
BuildArch: noarch
%description
fixture
%install
mkdir -p %{buildroot}/opt/tree/bin
cp $work/src/readme.txt %{buildroot}/opt/tree/
cp $work/src/bin/data.bin %{buildroot}/opt/tree/bin/
%files
/opt/tree
SPEC
rpmbuild --quiet --define "_topdir $work/rpm" -bb rpm/SPECS/tree.spec > /dev/null 2>&1
cp rpm/RPMS/noarch/tree-1-1.noarch.rpm "$out/tree.rpm"

python3 - "$out" "$work/src" <<'PY'
import hashlib, json, os, sys
out, src = sys.argv[1], sys.argv[2]
def f(path, real=None):
    data = open(os.path.join(src, real or path), "rb").read()
    return {"path": path, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
tree = [f("readme.txt"), f("bin/data.bin"), f("docs/sub/empty.txt"), f("docs/naïve café.txt"),
        {"path": "docs/readme-link", "symlink_to": "../readme.txt"}]
readme = [f("readme.txt")]
sets = []
def add(id_, fmt, name, files, password=None):
    e = {"id": id_, "format": fmt, "files": [name], "expected_files": files}
    if password: e["password"] = password
    sets.append(e)
for m in ["LZMA", "LZMA2", "PPMd", "Deflate", "BZip2", "BCJ", "BCJ2"]:
    add("7z_" + m, "7z", "m_%s.7z" % m, tree)
for fmt, ext in [("xz", "tar.xz"), ("xz", "txz"), ("bzip2", "tar.bz2"), ("zstd", "tar.zst"),
                 ("lz4", "tar.lz4"), ("lzip", "tar.lz")]:
    add("tree_" + ext, fmt, "tree." + ext, tree)
for fmt, ext in [("xz", "xz"), ("lzma", "lzma"), ("bzip2", "bz2"), ("zstd", "zst"),
                 ("lz4", "lz4"), ("lzip", "lz")]:
    add("lone_" + ext, fmt, "readme.txt." + ext, readme)
add("iso_rr_joliet", "iso", "tree.iso", tree)
add("cpio_newc", "cpio", "tree.cpio", tree)
add("cpio_odc", "cpio", "tree_odc.cpio", tree)
add("ar_members", "ar", "members.a", [f("readme.txt"), f("data.bin", "bin/data.bin")])
deb = [{"path": n, "size": os.path.getsize(os.path.join(src, n)),
        "sha256": hashlib.sha256(open(os.path.join(src, n), "rb").read()).hexdigest()}
       for n in ["debian-binary", "control.tar.xz", "data.tar.xz"]]
add("deb_package", "ar", "package.deb", deb)
add("rpm_noarch", "rpm", "tree.rpm", [f("opt/tree/readme.txt", "readme.txt"),
                                      f("opt/tree/bin/data.bin", "bin/data.bin")])
json.dump({"corpus": "brindle modern formats", "archive_sets": sets},
          open(os.path.join(out, "manifest.json"), "w", encoding="utf-8"), indent=1, ensure_ascii=False)
PY
