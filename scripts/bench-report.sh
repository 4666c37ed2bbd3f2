#!/bin/sh
# Runs every benchmark of a build and prints one report: a line per case with
# its time, its own figures, and how it compares with its baseline where it
# has one (the plain strtof reader, a full repaint, a clock tick, real time,
# the short song's memory). POSIX sh and awk over the benchmarks' JSON.
set -eu
build=${1:-build}
json=$(mktemp)
trap 'rm -f "$json"' EXIT
found=0
failed=0
for b in "$build"/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    found=1
    name=$(basename "$b")
    echo "running $name" >&2
    echo "== ${name%_bench}" >>"$json"
    if ! "$b" --benchmark_format=json >>"$json"; then
        echo "!! $name failed" >&2
        failed=1
    fi
done
[ "$found" = 1 ] || { echo "no benchmarks in $build/bench" >&2; exit 1; }

awk '
BEGIN {
    tickNs = 1e9 / 18.2
    # Baselines: case (a pattern); baseline (another case, "%" standing for
    # the last part of the name, or "=" and a number); figure compared; how
    # (x: times, %: percent, -: the difference); what the baseline is.
    rules[++nRules] = "^ReadSong$;ReadSongWithStrtof;bytes_per_second;x;the plain strtof reader"
    rules[++nRules] = "^WriteSong$;ReadSongWithStrtof;bytes_per_second;x;the plain strtof reader"
    rules[++nRules] = "^(FullRepaintEveryCellRecoloured|OneGlyphChange|OneCellRecoloured|UnchangedFrame)/;FullRepaint/%;bytes;%;a full repaint"
    rules[++nRules] = "^SoundCall$;=" tickNs ";time_ns;%;a tick"
    rules[++nRules] = "^SustainStep;=100;tick_percent_per_step;%;a tick"
    # RenderOneSecond/<speaker voice>/<tone>: each voice against real time.
    rules[++nRules] = "^RenderOneSecond/;=1;realtime_x;x;real time"
    rules[++nRules] = "^ExportSong/;=1;realtime_x;x;real time"
    rules[++nRules] = "^SoundReturnLateness$;=" tickNs / 1000 ";late_max_us;%;a tick (latest)"
    rules[++nRules] = "^TunerunLongSong/1000000$;TunerunLongSong/1000;peak_rss_kB;x;the peak of 1000 records"
    rules[++nRules] = "^ExportLongSong/1000000$;TunerunLongSong/1000;peak_rss_kB;x;the peak of playing 1000 records"
    rules[++nRules] = "^KeyToSound/Tunedeck(AfterSilence)?/;KeyToSound/Floor/%;median_ms;-;ms median against the floor program"
    rules[++nRules] = "^MenuIdleWithRealServer$;=0.5;cpu_percent;%;the 0.5% goal"
    skip["family_index"]; skip["per_family_instance_index"]; skip["run_name"]; skip["run_type"]
    skip["repetitions"]; skip["repetition_index"]; skip["threads"]; skip["iterations"]
    skip["cpu_time"]; skip["real_time"]; skip["time_unit"]; skip["name"]; skip["aggregate_name"]
    skip["aggregate_unit"]; skip["label"]; skip["error_occurred"]; skip["error_message"]
    unitNs["ns"] = 1; unitNs["us"] = 1e3; unitNs["ms"] = 1e6; unitNs["s"] = 1e9
}
function shortName(name) {
    sub(/^BM_/, "", name); sub(/\/real_time$/, "", name); sub(/\/iterations:[0-9]+$/, "", name)
    sub(/WithRecordingAndScreen/, "", name)
    return name
}
# Three significant digits, without exponents: 0.00702, 81.7, 3408, 67.3k, 2.89M.
function si(v,    a) {
    a = v < 0 ? -v : v
    if (a >= 1e9) return sprintf("%.3gG", v / 1e9)
    if (a >= 1e6) return sprintf("%.3gM", v / 1e6)
    if (a >= 1e4) return sprintf("%.3gk", v / 1e3)
    if (a >= 100) return sprintf("%.0f", v)
    return sprintf("%.3g", v)
}
function duration(ns) {
    if (ns >= 1e9) return sprintf("%.3g s", ns / 1e9)
    if (ns >= 1e6) return sprintf("%.3g ms", ns / 1e6)
    if (ns >= 1e3) return sprintf("%.3g us", ns / 1e3)
    return sprintf("%.3g ns", ns)
}
function figure(key, v) {
    if (key == "bytes_per_second") return sprintf("%.4g MB/s", v / 1e6)
    if (key == "items_per_second") return si(v) " items/s"
    return key " " si(v)
}
/^== / { program = $2; inBenchmarks = 0; next }
# The machine, from the context of the first benchmark program.
/^ *"(date|num_cpus|mhz_per_cpu)": / && !machineKnown {
    line = $0; gsub(/[",]/, "", line); sub(/^ */, "", line)
    machine = machine (machine == "" ? "" : ", ") line
    if (line ~ /^mhz/) machineKnown = 1
}
/"benchmarks": \[/ { inBenchmarks = 1; next }
!inBenchmarks { next }
/^ *"[A-Za-z0-9_]+": / {
    line = $0
    sub(/^ *"/, "", line)
    key = line; sub(/".*/, "", key)
    value = line; sub(/^[^"]*": */, "", value); sub(/,$/, "", value); gsub(/"/, "", value)
    if (key == "name") {
        n++
        prog[n] = program; name[n] = shortName(value); index_of[name[n]] = n
        figures[n] = ""
        next
    }
    if (key == "real_time") realTime[n] = value
    if (key == "time_unit") unit[n] = value
    if (key == "error_message") errorText[n] = value
    if (key in skip) next
    val[n, key] = value + 0
    figures[n] = figures[n] (figures[n] == "" ? "" : ", ") figure(key, value + 0)
}
function against(i,    r, parts, base, metric, mine, theirs, b, last) {
    for (r = 1; r <= nRules; r++) {
        split(rules[r], parts, ";")
        if (name[i] !~ parts[1]) continue
        metric = parts[3]
        if (!((i, metric) in val)) return ""
        mine = val[i, metric]
        if (substr(parts[2], 1, 1) == "=") {
            theirs = substr(parts[2], 2) + 0
        } else {
            base = parts[2]
            last = name[i]; sub(/.*\//, "", last)
            gsub(/%/, last, base)
            if (!(base in index_of)) return ""
            b = index_of[base]
            if (!((b, metric) in val)) return ""
            theirs = val[b, metric]
        }
        if (parts[4] == "-") return sprintf("%+.3g %s", mine - theirs, parts[5])
        if (theirs == 0) return ""
        if (parts[4] == "%" && mine < theirs) return si(100 * mine / theirs) "% of " parts[5]
        return si(mine / theirs) "x " parts[5]
    }
    return ""
}
END {
    print "Benchmarks of " build " (" machine ")"
    printf "%-15s %-34s %9s  %-52s %s\n", "part", "benchmark", "time", "figures", "against its baseline"
    for (i = 1; i <= n; i++) {
        ns = realTime[i] * unitNs[unit[i]]
        val[i, "time_ns"] = ns
        if (i in errorText) figures[i] = "FAILED: " errorText[i]
        printf "%-15s %-34s %9s  %-52s %s\n", prog[i], name[i], duration(ns), figures[i], against(i)
    }
}
' build="$build" "$json"
exit "$failed"
