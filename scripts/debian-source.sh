# Sourced by the cross-build scripts: fetches and unpacks one of Debian's source packages. The
# system's apt configuration is left untouched: the deb-src list, the package lists and apt's
# caches are private to the given work folder.

# debian_source NAME WORK PACKAGE: unpacks the source package PACKAGE into WORK/src/PACKAGE and
# sets debian_source_version to its name and version (as in "libzip_1.7.3-1"). NAME prefixes
# the messages.
debian_source() {
    local name=$1 work=$2 package=$3
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts" \
             "$work/src"

    # deb-src lines from the system's sources, in both the one-line and the deb822 format.
    local list=$work/apt/sources.list f
    : >"$list"
    if [ -f /etc/apt/sources.list ]; then
        sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' /etc/apt/sources.list >>"$list"
    fi
    for f in /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && sed -n -E 's/^[[:space:]]*deb[[:space:]]+/deb-src /p' "$f" >>"$list"
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk '
            function flush() {
                if (types ~ /(^|[[:space:]])deb($|[[:space:]])/ && uris != "" && suites != "" &&
                    enabled != "no") {
                    opt = signed != "" ? "[signed-by=" signed "] " : ""
                    nu = split(uris, u, /[[:space:]]+/); ns = split(suites, s, /[[:space:]]+/)
                    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
                        if (u[i] != "" && s[j] != "")
                            print "deb-src " opt u[i] " " s[j] " " comps
                }
                types = uris = suites = comps = signed = enabled = ""
            }
            /^[[:space:]]*#/ { next }
            /^[[:space:]]*$/ { flush(); next }
            {
                key = tolower($1); sub(/:$/, "", key)
                val = $0; sub(/^[^:]*:[[:space:]]*/, "", val)
                if (key == "types") types = val
                else if (key == "uris") uris = val
                else if (key == "suites") suites = val
                else if (key == "components") comps = val
                else if (key == "signed-by") signed = val
                else if (key == "enabled") enabled = tolower(val)
            }
            END { flush() }
        ' "$f" >>"$list"
    done
    if [ ! -s "$list" ]; then
        echo "$name: no Debian sources found in /etc/apt" >&2
        return 1
    fi

    local apt_opts=(-o "Dir::Etc::SourceList=$list" -o "Dir::Etc::SourceParts=$work/apt/parts"
                    -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
                    -o "Dir::Cache::pkgcache=$work/apt/cache/pkgcache.bin"
                    -o "Dir::Cache::srcpkgcache=$work/apt/cache/srcpkgcache.bin"
                    -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
    echo "$name: fetching the $package source package"
    apt-get "${apt_opts[@]}" -qq update || return 1
    (cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$package") ||
        return 1
    local dsc
    dsc=$(ls "$work/src/${package}_"*.dsc | head -n 1) || return 1
    (cd "$work/src" && dpkg-source --no-copy -x "$dsc" "$package") >"$work/unpack.log" 2>&1 ||
        { cat "$work/unpack.log" >&2; return 1; }
    debian_source_version=$(basename "$dsc" .dsc)
}
