#!/usr/bin/env bash
# The copy's vector units use only the instructions of the features the copy checks before it
# takes them (rgb_vector.cpp's unit_runs): each function compiled for Highway's N_AVX2, N_AVX3
# or N_AVX3_DL namespace is disassembled and its instructions matched against its unit's
# refusals, so a kernel change that brings in an instruction of a feature left unchecked fails
# here rather than on a processor without it. Small objects assembled here first show that the
# check refuses each kind of stray instruction and passes the allowed ones.
# Usage: vector_isa_test.sh OBJECT...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Instructions of features no unit checks: VNNI and AVX-VNNI dot products, AES and VAES,
# carry-less products, GFNI, bit counts (VPOPCNTDQ, BITALG, scalar POPCNT and LZCNT), VBMI2,
# IFMA, BF16, VP2INTERSECT and CD (conflicts, vector leading zeros, mask broadcasts).
common='^vpdp|^v?aes|^v?pclmul|^v?gf2p8|^vpopcnt|^vpshufbitqmb$|^popcnt$|^lzcnt$'
common+='|^vp(compress|expand)[bw]$|^vpsh[lr]dv?[wdq]$|^vpmadd52|^vdpbf16ps$|^vcvtne2?ps2bf16$'
common+='|^vp2intersect|^vpconflict|^vplzcnt|^vpbroadcastm'
# The byte permutations of VBMI, which only the avx512-vbmi unit may use.
vbmi='^vpermb$|^vperm[it]2b$|^vpmultishiftqb$'
# AVX2 has no mask registers, and it takes no half-float conversions (F16C goes unchecked).
avx2_only='^k[a-z]|^vcvtph2ps$|^vcvtps2ph$'

# Prints each refused instruction of the given objects as "function: instruction" and the
# number of functions seen per unit as "count UNIT N"; an EVEX encoding (first byte 0x62 after
# the legacy prefixes) is AVX-512 and refused in the AVX2 unit.
check() {
  objdump -d -M intel -w --insn-width=15 "$@" | awk -v common="$common" -v vbmi="$vbmi" \
    -v avx2_only="$avx2_only" '
    function unit_of(name) {
      if (match(name, /N_AVX3_DL|N_AVX3|N_AVX2/)) return substr(name, RSTART, RLENGTH)
      return ""
    }
    /^[0-9a-f]+ <.*>:$/ {
      name = $0; sub(/^[0-9a-f]+ </, "", name); sub(/>:$/, "", name)
      unit = unit_of(name)
      if (unit != "") count[unit]++
      next
    }
    unit != "" && /^ *[0-9a-f]+:\t/ {
      n = split($0, field, "\t")
      if (n < 3) next
      text = field[3]
      sub(/ *<.*$/, "", text); sub(/ *#.*$/, "", text)
      if (text ~ /\(bad\)/) { print name ": " text " (not decoded)"; next }
      split(text, word, " ")
      mnemonic = ""
      for (i = 1; i in word; i++) {
        if (word[i] ~ /^\{/ || word[i] ~ /^(rep|repz|repnz|repe|repne|lock|notrack|bnd|data16|addr32|cs|ds|es|ss|fs|gs)$/) continue
        mnemonic = word[i]; break
      }
      refused = mnemonic ~ common
      if (unit != "N_AVX3_DL" && mnemonic ~ vbmi) refused = 1
      if (unit == "N_AVX2") {
        if (mnemonic ~ avx2_only) refused = 1
        split(field[2], byte, " ")
        for (i = 1; byte[i] ~ /^(66|67|f2|f3|f0|2e|36|3e|26|64|65)$/; i++) {}
        if (byte[i] == "62") refused = 1
      }
      if (refused) print name ": " text
    }
    END { for (u in count) print "count " u " " count[u] }'
}

# A fixture: one function in the named unit's namespace holding the given instruction.
fixture() {
  local unit=$1 insn=$2 file=$work/fixture.o symbol
  symbol="_ZN9octascope10rgb_vector${#unit}${unit}5ScaleEv"
  printf '.intel_syntax noprefix\n.text\n.globl %s\n%s:\n%s\nret\n' "$symbol" "$symbol" "$insn" \
    >"$work/fixture.s"
  as --64 -o "$file" "$work/fixture.s" || { fail "cannot assemble: $insn"; return 1; }
  check "$file" | grep -v '^count ' >"$work/fixture.out" || true
}

while IFS='|' read -r verdict unit insn; do
  fixture "$unit" "$insn" || continue
  if [ "$verdict" = refused ] && [ ! -s "$work/fixture.out" ]; then
    fail "$unit passed $insn"
  elif [ "$verdict" = allowed ] && [ -s "$work/fixture.out" ]; then
    fail "$unit refused $insn: $(cat "$work/fixture.out")"
  fi
done <<'EOF'
allowed|N_AVX2|vpaddd ymm0, ymm1, ymm2
allowed|N_AVX2|vpshufb ymm0, ymm1, ymm2
allowed|N_AVX2|vfmadd231ps ymm0, ymm1, ymm2
allowed|N_AVX2|tzcnt eax, ecx
refused|N_AVX2|vpaddd zmm0, zmm1, zmm2
refused|N_AVX2|vpaddd xmm16, xmm1, xmm2
refused|N_AVX2|vpternlogd ymm0, ymm1, ymm2, 0x96
refused|N_AVX2|kmovw k1, eax
refused|N_AVX2|vcvtph2ps ymm0, xmm1
refused|N_AVX2|{vex} vpdpbusd ymm0, ymm1, ymm2
refused|N_AVX2|vgf2p8affineqb ymm0, ymm1, ymm2, 0
allowed|N_AVX3|vpermw zmm0, zmm1, zmm2
allowed|N_AVX3|vpternlogd zmm0, zmm1, zmm2, 0x96
allowed|N_AVX3|kmovq k1, rax
refused|N_AVX3|vpermb zmm0, zmm1, zmm2
refused|N_AVX3|vpermt2b zmm0, zmm1, zmm2
refused|N_AVX3|vpconflictd zmm0, zmm1
allowed|N_AVX3_DL|vpermb zmm0, zmm1, zmm2
allowed|N_AVX3_DL|vpermi2b zmm0, zmm1, zmm2
allowed|N_AVX3_DL|vpmultishiftqb zmm0, zmm1, zmm2
refused|N_AVX3_DL|vpdpbusd zmm0, zmm1, zmm2
refused|N_AVX3_DL|vpdpwssds zmm0, zmm1, zmm2
refused|N_AVX3_DL|vaesenc zmm0, zmm1, zmm2
refused|N_AVX3_DL|vpclmulqdq zmm0, zmm1, zmm2, 0
refused|N_AVX3_DL|vgf2p8mulb zmm0, zmm1, zmm2
refused|N_AVX3_DL|vpopcntd zmm0, zmm1
refused|N_AVX3_DL|vpopcntb zmm0, zmm1
refused|N_AVX3_DL|vpshufbitqmb k1, zmm0, zmm1
refused|N_AVX3_DL|vpcompressb zmm0{k1}, zmm1
refused|N_AVX3_DL|vpshldd zmm0, zmm1, zmm2, 3
refused|N_AVX3_DL|vpmadd52luq zmm0, zmm1, zmm2
refused|N_AVX3_DL|popcnt eax, ecx
EOF
# A function outside the units' namespaces is not theirs to check.
printf '.intel_syntax noprefix\n.text\n.globl other\nother:\nvpdpbusd zmm0, zmm1, zmm2\nret\n' \
  >"$work/other.s"
if ! as --64 -o "$work/other.o" "$work/other.s"; then
  fail "cannot assemble the function outside the units"
elif check "$work/other.o" | grep -qv '^count '; then
  fail "a function outside the units was checked"
fi

# The copy's own objects: nothing refused, and each unit present, so the check is not vacuous.
check "$@" >"$work/real.out" || fail "cannot disassemble $*"
if grep -v '^count ' "$work/real.out" >"$work/refused.out"; then
  fail "instructions beyond their unit's features:"
  cat "$work/refused.out"
fi
for unit in N_AVX2 N_AVX3 N_AVX3_DL; do
  seen=$(awk -v u="$unit" '$1 == "count" && $2 == u { print $3 }' "$work/real.out")
  if [ -z "$seen" ]; then
    fail "no function of $unit in the objects"
  else
    echo "$unit: $seen functions checked"
  fi
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS"
