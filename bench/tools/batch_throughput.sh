#!/usr/bin/env bash
# Batch throughput of plendor-render over every sample drawing, with 1 and 2
# worker processes (or the counts given), PNG at the default size.
#   bench/tools/batch_throughput.sh [BUILD-DIR] [JOBS...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$here/build}"
shift || true
jobs=("${@:-1 2}")
samples="$here/../shared/samples"
tool="$build/tools/plendor-render/plendor-render"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for n in ${jobs[@]}; do
  rm -rf "${out:?}"/*
  start=$(date +%s.%N)
  "$tool" --jobs "$n" --out "$out" "$samples" 2>/dev/null || true
  end=$(date +%s.%N)
  files=$(wc -l < "$out/plendor-report.jsonl")
  ok=$(grep -c '"ok":true' "$out/plendor-report.jsonl" || true)
  awk -v n="$n" -v f="$files" -v ok="$ok" -v s="$start" -v e="$end" \
    'BEGIN { printf "--jobs %d: %d files (%d converted) in %.1f s, %.1f files/s\n", n, f, ok, e - s, f / (e - s) }'
done
