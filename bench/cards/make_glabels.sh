#!/usr/bin/env bash
# Writes the card job as a gLabels 3 document (Debian glabels), to time Corvane against:
#   bench/cards/make_glabels.sh CSV OUT.glabels [EAN-13|IEC18004]
# then render it with `glabels-3-batch -o OUT.pdf OUT.glabels` (it is chatty on standard output).
# The card of bench/cards/cards-*.corv.json: 85 x 55 mm, 2 x 5 on A4, name and title shrunk to fit
# 75 mm, an EAN-13 (IEC18004 is gLabels' name for QR) from the number. The data file is named by
# its absolute path: gLabels would otherwise look for it beside wherever it is run from.
set -euo pipefail
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: $0 CSV OUT.glabels [EAN-13|IEC18004]" >&2; exit 2; }
style=${3:-EAN-13}
case $style in EAN-13 | IEC18004) ;; *) echo "unknown barcode style: $style" >&2; exit 2 ;; esac
[ -f "$1" ] || { echo "no such data file: $1" >&2; exit 1; }
csv=$(realpath "$1")
# The path goes into an attribute: escape what XML gives a meaning to.
csv=$(sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' <<<"$csv")

identity='a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"'
cat >"$2" <<XML
<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="Corvane" part="bench card" size="A4" description="Business card, 10 up">
    <Meta category="business-card"/>
    <Label-rectangle id="0" width="85mm" height="55mm" round="0mm" x_waste="0mm" y_waste="0mm">
      <Markup-margin size="0mm"/>
      <Layout nx="2" ny="5" x0="14mm" y0="10.5mm" dx="95mm" dy="55mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-text x="5mm" y="5mm" w="75mm" h="8mm" justify="Left" valign="Bottom" auto_shrink="True" $identity>
      <Span color="0x000000ff" font_family="DejaVu Sans" font_size="14" font_weight="Bold" font_italic="False" line_spacing="1"><Field name="name"/></Span>
    </Object-text>
    <Object-text x="5mm" y="14mm" w="75mm" h="8mm" justify="Left" valign="Bottom" auto_shrink="True" $identity>
      <Span color="0x333333ff" font_family="DejaVu Sans" font_size="9" font_weight="Regular" font_italic="False" line_spacing="1"><Field name="title"/></Span>
    </Object-text>
    <Object-barcode x="5mm" y="28mm" w="40mm" h="22mm" style="$style" text="True" checksum="True" color="0x000000ff" field="number" format="12" $identity/>
  </Objects>
  <Merge type="Text/Comma/Line1Keys" src="$csv"/>
  <Data/>
</Glabels-document>
XML
