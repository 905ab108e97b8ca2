# Sourced by packaging/build-deb.sh and test.sh: the Debian package made, and checked installed.

# Builds velqorword_<version>_<arch>.deb into the repository's root. With a build folder ($1), packs
# that folder as it is configured (test.sh packs build/, whose programs the tests have just
# checked); without one, configures build-deb/ for the package: the programs without the tests.
build_deb() {
    local dir="${1:-build-deb}"
    if [ -z "${1:-}" ]; then
        local launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELQOR_TESTS=OFF "${launcher[@]}"
    fi
    cmake --build "$dir" -j"$(nproc)"
    rm -f "$dir"/velqorword_*.deb ./velqorword_*.deb
    (cd "$dir" && cpack -G DEB)
    mv "$dir"/velqorword_*.deb .
    ls velqorword_*.deb
}

# Runs apt-get as root: itself when root, through sudo otherwise (as install_missing_packages does).
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Checks the package built by build_deb: lintian finds no error in it; installed with apt, the
# menu entry and metadata validate, the window's program answers, and the batch command (when the
# package has it) changes a small folder's document; then the package is removed again, whether
# the checks passed or not.
check_package() {
    local deb
    deb=$(ls velqorword_*.deb)
    echo "lintian $deb"
    lintian --fail-on error --display-level '>=warning' "$deb"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb"
    # A failed check ends the script (set -e): the package goes on the way out all the same.
    trap 'as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq velqorword' EXIT
    check_installed_package
    as_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq velqorword
    trap - EXIT
}

check_installed_package() (
    set -euo pipefail
    local entry=/usr/share/applications/io.github.velqorword.VelqorWORD.desktop
    desktop-file-validate "$entry"
    appstreamcli validate --no-net /usr/share/metainfo/io.github.velqorword.VelqorWORD.metainfo.xml
    # The window's program starts, reads its options and ends (no display needed for that).
    local version
    version=$(QT_QPA_PLATFORM=offscreen /usr/bin/velqorword --version)
    echo "installed: $version"
    [ "$version" = "velqorword $(dpkg-query -W -f='${Version}' velqorword)" ]
    if [ ! -x /usr/bin/velqorword-batch ]; then
        echo "velqorword-batch is not in this package: its check is skipped"
        return 0
    fi
    # A folder with one small .docx (zipped by cmake, which every build here has), one pair.
    local work
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/doc/_rels" "$work/doc/word" "$work/folder"
    cat > "$work/doc/[Content_Types].xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>
XML
    cat > "$work/doc/_rels/.rels" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>
XML
    cat > "$work/doc/word/document.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>甲方公司 signs.</w:t></w:r></w:p></w:body></w:document>
XML
    (cd "$work/doc" && cmake -E tar cf ../folder/contract.docx --format=zip -- '[Content_Types].xml' _rels/.rels word/document.xml)
    printf '甲方公司\t北京华信科技有限公司\n' > "$work/pairs.tsv"
    # Its backup goes to the scratch folder, not to the user's data.
    (cd "$work" && XDG_DATA_HOME="$work/data" velqorword-batch -q -p pairs.tsv --report report.json folder/)
    mkdir "$work/out"
    (cd "$work/out" && cmake -E tar xf ../folder/contract.docx)
    grep -q '北京华信科技有限公司 signs.' "$work/out/word/document.xml"
    grep -Eq '"count": *1([^0-9]|$)' "$work/report.json"
    echo "velqorword-batch changed the folder's document"
)
