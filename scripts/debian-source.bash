# Sourced by the scripts that build libraries from Debian's own source
# packages (scripts/windows-deps, scripts/web-deps).
#
# fetch_source PACKAGE BINARY DIR: fetches Debian's source package PACKAGE
# (the version of the installed binary package BINARY first, then the others
# on offer, newest first: a mirror may not carry every suite's files) and
# unpacks it below DIR/src; prints the version fetched. The deb-src entry it
# needs is made from this machine's own deb entries in a private apt
# configuration inside DIR, and removed again when the source is in, so that
# the system's apt sources stay as they were.
fetch_source() {
    local package=$1 binary=$2 dir=$3
    local apt_dir=$dir/apt
    rm -rf "$apt_dir" "$dir/src"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$dir/src"
    # The deb-src entry: this machine's Debian entries with their type changed.
    {
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -e "$file" ] || continue
            sed -n 's/^Types:.*\bdeb\b.*/Types: deb-src/p; /^Types:/!p' "$file"
            echo
        done
    } >"$apt_dir/sources/deb-src.sources"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$file" ] || continue
        sed -n 's/^deb \(.*\)/deb-src \1/p' "$file"
    done >"$apt_dir/sources/deb-src.list"
    local apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources"
                       -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
                       -o Dir::State::Status=/var/lib/dpkg/status -o Debug::NoLocking=1)
    [ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
    # A failing extra repository is no reason to stop while Debian's own answers.
    apt-get "${apt_options[@]}" -q update >"$dir/apt.log" 2>&1 || true
    local versions=() version installed fetched=
    installed=$(dpkg-query -W -f='${source:Version}' "$binary" 2>/dev/null || true)
    [ -n "$installed" ] && versions+=("$installed")
    while read -r _ version; do versions+=("$version"); done < <(
        apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: /v /p' | sort -r -V -k2)
    for version in "${versions[@]}"; do
        if (cd "$dir/src" && apt-get "${apt_options[@]}" -q source "$package=$version" >>"$dir/apt.log" 2>&1); then
            fetched=$version
            break
        fi
    done
    # The entry goes again: nothing outside the build folder ever saw it.
    rm -rf "$apt_dir"
    if [ -z "$fetched" ]; then
        cat "$dir/apt.log" >&2
        echo "could not fetch $package's source package" >&2
        return 1
    fi
    echo "$fetched"
}
