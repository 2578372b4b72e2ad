#!/bin/bash
# Writes the seed corpus of the compile fuzz target into OUT: the examples and small
# designs for each source mode, and the data base files for the data base mode (one
# per fixed source). Usage: tools/fuzz_seeds.sh BUILD_DIR OUT
set -euo pipefail
build=${1:?build directory}
out=${2:?corpus directory}
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"

seed() {  # seed NAME MODE_BYTE (contents on stdin)
  { printf "\\x$(printf %02x "$2")"; cat; } > "$out/$1"
}

for f in "$top"/examples/*.pld; do
  n=$(basename "$f" .pld)
  seed "$n.real" 0 < "$f"
  seed "$n.again" 3 < "$f"
done

printf 'DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 18 = Y;\nY = A | !B;\n' | seed simple16 0
printf 'DEVICE GAL16V8; SIGNATURE REG;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 12 = Q; PIN 19 = X;\nQ.D = A & B | !Q;\nX = Q;\n' | seed registered16 0
printf 'DEVICE GAL16V8;\nPIN 2 = A; PIN 3 = B; PIN 18 = X; PIN 17 = Y;\nX = A & B;\nX.OE = A;\nY = !X;\n' | seed complex16 0
printf 'DEVICE GAL20V8;\nNAME WIDE; TITLE a wide one;\nPIN 2 = A; PIN 3 = B; PIN 4 = C; PIN 22 = X; PIN 15 = Z;\nX = A & B & C | !A & !B;\nZ = !X;\n' | seed simple20 0
printf 'DEVICE GAL20V8;\nPIN 1 = CK; PIN 2 = A; PIN 16 = Q;\nQ.D = A & !Q | !A & Q;\n' | seed registered20 0
printf 'DEVICE GAL22V10;\nPIN 1 = CK; PIN 2 = A; PIN 3 = B; PIN 23 = Q; PIN 18 = R; PIN 14 = X; NODE 25 = RST; NODE 26 = PRE;\nQ.D = A & !Q | B & Q.Q; !R.D = R & A; R.OE = B;\nX = Q & !R | A;\nRST = A & B; !PRE = A | !B;\n' | seed registered22 0
printf 'DEVICE TESTNODES;\nPIN 1 = A; PIN 2 = B; PIN 5 = P; PIN 6 = HI; PIN 7 = LO; NODE 9 = N9; NODE 10 = N10;\nNODE 11 = OWN;\nP.D = A & N9; P.OE = B; P.CK = VCC;\nN9 = A | !B; N10 = A & B;\nHI = P.Q; LO = !N10; OWN = A;\n' | seed testnodes 1
printf 'DEVICE TEST20B4;\nPIN 1 = A; PIN 2 = B;\n' | seed test20b4 1
printf 'DEVICE NOPINS;\n' | seed nopins 1
printf 'DEVICE GAL16V8;\nPIN 1 = CK; PIN 2 = A0; PIN 3 = A1; PIN 4 = !RD; PIN 19 = !CS; PIN 18 = Q0; PIN 17 = Y;\nFIELD AD = [A1..A0];\nT = A0 ^ A1 & 1;\nCS = AD:[1..2] & RD | T & GND;\nY = !T | 0;\nTABLE AD => [Q0.D] { 0 => 1; 0b11 => 0d1; }\n' | seed language16 0

# Data base mode: the choice byte (source index + 8 * record index) and the file. The
# real chips come as the header and one record each, which keeps the inputs small.
dbseed() {  # dbseed NAME CHOICE (data base bytes on stdin)
  { printf '\x02'; printf "\\x$(printf %02x "$2")"; cat; } > "$out/$1"
}
real=$build/ARVBASE.DEV
fixtures=$build/testdata/FIXTURES.DEV
record() {  # record N: the header and record N (1 = first device) of the real data base
  # dd reads what it copies and no more: a reader that stops early in a pipe would end
  # its writer with SIGPIPE, which pipefail turns into a failed run.
  dd if="$real" bs=4128 count=1 status=none
  dd if="$real" bs=4128 skip="$1" count=1 status=none
}
for choice in 0 1 2; do record 1 | dbseed "gal16v8.db$choice" $choice; done
for choice in 3 4; do record 7 | dbseed "gal20v8.db$choice" $choice; done
record 11 | dbseed "gal22v10.db5" 5
for choice in 2 8 16; do dbseed "fixtures.db$choice" $choice < "$fixtures"; done
dbseed "all.db51" 51 < "$real"

# Changed-record mode: only the choice byte (record * 8 + source), no change yet.
for choice in 0 1 11 12 18 21 24 32 40; do
  printf "\\x04\\x$(printf %02x $choice)" > "$out/changed.$choice"
done
