#!/bin/sh
# Draws the pictures in docs/ that the README shows, one for each program's
# usage example, with the programs of a build tree. Each picture is made by
# the very command that the README prints beside it, run with the build's
# programs first on PATH. Takes the build directory as its argument.
set -eu
build=$(realpath "${1:?usage: docs/make_pictures.sh BUILD_DIR}")
cd "$(dirname "$0")"
PATH=$build/pclpreview:$build/morvik:$build/code39:$build/symchart:$build/imb:$build/mailing:$PATH
export PATH

# picture NAME STATUS COMMAND...: runs a printing program, which ends with
# STATUS when its page is printed, with pclpreview as its spooler drawing
# the barcode into NAME.png, trimmed to it, or as PREVIEW says.
picture() {
  name=$1
  expected=$2
  shift 2
  status=0
  PCL_PRINTER="|pclpreview ${PREVIEW:--t 30} -o $name.png" "$@" >/dev/null || status=$?
  if [ "$status" != "$expected" ]; then
    echo "make_pictures: $* ended with $status, not $expected" >&2
    exit 1
  fi
}

pictures="morvik.png VORKEL.png imb.png symchart.png mailing-sheet.png
  mailing-envelope.png"
rm -f $pictures
picture morvik 2 morvik 987650432 "4417 Birch Lane"
picture VORKEL 2 VORKEL '*HELLO-42*'
picture imb 0 imb 01234567094987654321 01234567891
picture symchart 2 symchart
# A mailing is shown whole, a sheet and an envelope at 100 dpi.
PREVIEW="-r 100" picture mailing-sheet 0 mailing --outlines mailing-list.csv
PREVIEW="-r 100" picture mailing-envelope 0 mailing --stock envelope-10 \
  --outlines --return-address return-address.txt --records 2-2 mailing-list.csv
for png in $pictures; do
  [ -s "$png" ] || { echo "make_pictures: $png was not written" >&2; exit 1; }
done
ls -l $pictures
