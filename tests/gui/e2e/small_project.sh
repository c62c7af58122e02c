# A project of five records, four 288 x 144 pt instances to a letter sheet
# (so two sheets), set in a font file every test machine has. Source it, then
# call write_small_project FOLDER: writes FOLDER/job.corv.json and people.csv.
write_small_project() {
  local folder=$1
  mkdir -p "$folder"
  printf 'Name,City\nAda,London\nAlan,Wilmslow\nGrace,Arlington\nEdsger,Austin\nBarbara,Boston\n' >"$folder/people.csv"
  cat >"$folder/job.corv.json" <<JSON
{
  "schema_version": 1,
  "instance": {"width": 288.0, "height": 144.0},
  "blocks": [{
    "id": "address",
    "rect": {"x": 18.0, "y": 18.0, "width": 252.0, "height": 108.0},
    "text": "{{Name}}\n{{City}}",
    "font": {"kind": "file", "path": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "index": 0},
    "size_pt": 11.0
  }],
  "data": {"csv_path": "people.csv"},
  "layout": {
    "sheet": {"width": 612.0, "height": 792.0},
    "margins": {"top": 36.0, "right": 36.0, "bottom": 36.0, "left": 36.0},
    "gap": {"x": 18.0, "y": 18.0}
  },
  "output": {"path": "out.pdf"}
}
JSON
}
