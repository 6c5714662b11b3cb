#!/usr/bin/env bash
# Every published name is exported, and nothing else but the ft3_* helpers.
set -u
lib=$1
expected=$2
exported=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sed 's/@.*//' | sort -u)
fail=0
while read -r name; do
  [ -z "$name" ] && continue
  grep -qx "$name" <<<"$exported" || { echo "not exported: $name"; fail=1; }
done < "$expected"
while read -r name; do
  [ -z "$name" ] && continue
  case "$name" in ft3_*) continue ;; esac
  grep -qx "$name" "$expected" || { echo "exported but not published: $name"; fail=1; }
done <<<"$exported"
count=$(grep -c . "$expected")
[ $fail -eq 0 ] && echo "exports: $count published names, nothing else"
exit $fail
