# Sourced by the checks of the installed product (installed-product, debian-package,
# windows-package): one "ok"/"FAIL" line per check, a closing count, and the conversion of an
# installed ledgerine-cli by an unprivileged user.
passed=0
failed=0

# check WHAT COMMAND...: runs COMMAND (its output hidden) and counts it.
check() {
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "ok - $what"
        passed=$((passed + 1))
    else
        echo "FAIL - $what"
        failed=$((failed + 1))
    fi
}

# same WHAT EXPECTED ACTUAL: compares two texts; shows the difference when they differ.
same() {
    if [ "$2" = "$3" ]; then
        echo "ok - $1"
        passed=$((passed + 1))
    else
        echo "FAIL - $1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/#   /' || true
        failed=$((failed + 1))
    fi
}

# The closing line; the exit status says whether every check passed.
summary() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# The version of the build in folder BUILD, from the project's one definition.
build_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The manual page FILE (gzipped roff) formats without a warning and names the program.
check_manual_page() {
    local page=$1
    check "the manual page is gzipped" gzip -t "$page"
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    same "the manual page formats without a warning" "" "$warnings"
    check "the manual page names the program" \
        grep -q "ledgerine-cli - convert" <(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page")
}

# unprivileged_conversion CLI WORKBOOK WORK: an installed ledgerine-cli used as an ordinary
# user would, from a folder the user cannot write, the program being in such a folder too. The
# user converts WORKBOOK into a folder of their own (--output-dir) and to standard output; the
# settings file is made in the user's configuration folder ($HOME/.config/ledgerine, or
# $XDG_CONFIG_HOME/ledgerine) and read from there; nothing appears beside the program or in
# the input folder. The expected files come from a copy of the same program in a writable
# folder. WORK is an empty folder for the run. As root the user is nobody (setpriv); otherwise
# the caller, with the program's folder made read-only for the run.
unprivileged_conversion() {
    local cli=$1 workbook=$2 base=$3
    local bindir status user restore=
    bindir=$(dirname "$cli")
    chmod 0755 "$base"
    export TZ=Europe/Berlin

    # The reference: the same program, copied where it may make its settings file beside it.
    mkdir -p "$base/ref/bin" "$base/ref/in" "$base/ref/tmp"
    cp "$cli" "$base/ref/bin/ledgerine-cli"
    cp "$workbook" "$base/ref/in/book.xlsx"
    (cd "$base/ref/in" && TEMP="$base/ref/tmp" ../bin/ledgerine-cli --quiet \
        --output-dir "$base/ref/out" book.xlsx &&
        TEMP="$base/ref/tmp" ../bin/ledgerine-cli --quiet --separator ';' \
            --output-dir "$base/ref/out-semicolon" book.xlsx)
    local first_sheet
    first_sheet=$(cd "$base/ref/in" && ../bin/ledgerine-cli --list-sheets book.xlsx | head -n 1)

    # The user's side: an input folder they cannot write, a home and an output folder.
    mkdir -p "$base/in" "$base/home" "$base/xdg" "$base/out"
    cp "$workbook" "$base/in/book.xlsx"
    chmod 0444 "$base/in/book.xlsx"
    chmod 0555 "$base/in"
    if [ "$(id -u)" = 0 ]; then
        user=nobody
        chown nobody:nogroup "$base/home" "$base/xdg" "$base/out"
        as_user() { setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all -- "$@"; }
    else
        user=$(id -un)
        as_user() { "$@"; }
        if [ -w "$bindir" ]; then
            chmod a-w "$bindir"
            restore=$bindir
        fi
    fi
    echo "# converting as $user"
    # A clean environment, as a login would give it.
    run() { as_user env -i PATH=/usr/bin:/bin HOME="$base/home" TZ="$TZ" LANG=C.UTF-8 "$@"; }
    in_input() { run sh -c 'cd "$1" && shift && exec "$@"' sh "$base/in" "$@"; }
    writable() { run sh -c '[ -w "$1" ]' sh "$1"; }

    check "the program's folder is not writable by $user" eval '! writable "$bindir"'
    check "the input folder is not writable by $user" eval '! writable "$base/in"'

    status=0
    in_input "$cli" --output-dir "$base/out" book.xlsx >"$base/stdout" 2>"$base/stderr" ||
        status=$?
    same "converts into --output-dir: exit status" 0 "$status"
    check "prints the completion line" \
        grep -qxE "Done! - $base/out/zz_book - [0-9]{2}:[0-9]{2}:[0-9]{2}" "$base/stdout"
    same "prints nothing on standard error" "" "$(cat "$base/stderr")"
    check "writes the same CSV files as the program in a writable folder" \
        diff -r "$base/ref/out/zz_book" "$base/out/zz_book"
    same "makes the settings file in ~/.config/ledgerine" 'separator=","' \
        "$(cat "$base/home/.config/ledgerine/ledgerine-config.txt" 2>&1)"
    check "makes no settings file beside the program" test ! -e "$bindir/ledgerine-config.txt"
    same "leaves the input folder as it was" book.xlsx "$(ls -A "$base/in")"

    status=0
    in_input "$cli" --stdout --sheet "$first_sheet" book.xlsx >"$base/sheet.csv" \
        2>"$base/stderr" || status=$?
    same "--stdout: exit status" 0 "$status"
    check "--stdout gives the bytes of the sheet's CSV file" \
        cmp "$base/ref/out/zz_book/$first_sheet.csv" "$base/sheet.csv"

    # Without --output-dir the outputs would go beside the input, which the user cannot write.
    status=0
    in_input "$cli" book.xlsx >"$base/stdout" 2>"$base/stderr" || status=$?
    same "beside a read-only input: exit status" 1 "$status"
    same "beside a read-only input: the error names the workbook, the reason and the folder" \
        'ledgerine-cli: book.xlsx: Permission denied
Additional info: "zz_book" [OSError]' "$(cat "$base/stderr")"

    # XDG_CONFIG_HOME takes the settings file when it is set; an edit there is read.
    status=0
    in_input env XDG_CONFIG_HOME="$base/xdg" "$cli" --quiet --output-dir "$base/out" \
        book.xlsx || status=$?
    same "with XDG_CONFIG_HOME: exit status" 0 "$status"
    check "with XDG_CONFIG_HOME: the settings file is made there" \
        test -f "$base/xdg/ledgerine/ledgerine-config.txt"
    run sh -c 'printf "separator=\";\"\n" >"$1"' sh "$base/xdg/ledgerine/ledgerine-config.txt"
    status=0
    in_input env XDG_CONFIG_HOME="$base/xdg" "$cli" --quiet \
        --output-dir "$base/out/semicolon" book.xlsx || status=$?
    same "with XDG_CONFIG_HOME, after an edit: exit status" 0 "$status"
    check "with XDG_CONFIG_HOME: the edited separator is used" \
        diff -r "$base/ref/out-semicolon/zz_book" "$base/out/semicolon/zz_book"
    check "still no settings file beside the program" test ! -e "$bindir/ledgerine-config.txt"

    if [ -n "$restore" ]; then chmod u+w "$restore"; fi
}
