#!/usr/bin/env bash
# The ImageJ fixtures of tests/data/imagej/, made with Debian's ImageJ (package imagej) run headless:
#   image.tif                  a 320 x 256 16-bit image, written by ImageJ
#   RoiSet.zip                 ImageJ's ROI Manager's set of ROIs on it: rectangles (one with sub-pixel
#                              corners, one reaching the last column and row), polygons (one with sub-pixel
#                              vertices), a freehand and a traced shape, a line, an oval, a point, a
#                              polyline, an angle and a composite, some of them renamed
#   subpixel_polygon.roi       one of them saved alone as a .roi file, without a name
#   imagej_measurements.tsv    ImageJ's bounds, area, min, mean, max and sd of each ROI of RoiSet.zip
#   tarvex_export.zip          tarvex_rois.set (written by hand) exported by Tarvex (roi_convert)
#   tarvex_export_listing.tsv  tarvex_export.zip as ImageJ's ROI Manager opens it: name, selection type,
#                              bounds and vertices of each ROI
#
# Usage: tools/imagej_fixtures.sh [BUILD_FOLDER]   all of the above (default build folder build-test, in
#                                                   which roi_convert is built first)
#        tools/imagej_fixtures.sh --list ZIP OUT    OUT: the listing of ZIP as above (the tests run this
#                                                   on a zip they export when ImageJ is installed)
set -euo pipefail
cd "$(dirname "$0")/.."

imagej() { # MACRO ARGUMENT
  xvfb-run -a java -Dfile.encoding=UTF-8 -Djava.awt.headless=false -jar /usr/share/java/ij.jar -batch "$1" "$2"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/list.ijm" <<'EOF'
args = split(getArgument(), "\n");
newImage("list", "8-bit black", 400, 400, 1);
roiManager("reset");
roiManager("open", args[0]);
f = File.open(args[1]);
print(f, "index\tname\ttype\tx\ty\twidth\theight\tvertices");
for (i = 0; i < roiManager("count"); i++) {
  roiManager("select", i);
  name = Roi.getName;
  type = selectionType();
  getSelectionBounds(x, y, w, h);
  getSelectionCoordinates(xs, ys);
  s = "" + i + "\t" + name + "\t" + type + "\t" + x + "\t" + y + "\t" + w + "\t" + h + "\t";
  for (k = 0; k < xs.length; k++)
    s = s + xs[k] + "," + ys[k] + " ";
  print(f, s);
}
File.close(f);
EOF

if [ "${1:-}" = "--list" ]; then
  zip=$(realpath "$2")
  out=$(realpath "$3")
  imagej "$work/list.ijm" "$zip"$'\n'"$out"
  exit 0
fi

build=${1:-build-test}
data=tests/data/imagej
mkdir -p "$data"
cmake --build "$build" --target roi_convert >/dev/null

cat >"$work/make.ijm" <<'EOF'
dir = getArgument();
newImage("fixture", "16-bit black", 320, 256, 1);
random("seed", 32);
for (y = 0; y < 256; y++)
  for (x = 0; x < 320; x++)
    setPixel(x, y, floor(random() * 60000) + (x * 3 + y) % 5000);
saveAs("Tiff", dir + "/image.tif");
roiManager("reset");
makeRectangle(10, 20, 30, 40); roiManager("add"); roiManager("select", 0); roiManager("rename", "cell A");
makeRectangle(50.5, 60.25, 20.5, 10.75); roiManager("add");
makeRectangle(300, 200, 20, 56); roiManager("add"); roiManager("select", 2); roiManager("rename", "corner");
makePolygon(100, 100, 160, 110, 120, 170); roiManager("add"); roiManager("select", 3); roiManager("rename", "triangle");
makeSelection("polygon", newArray(180.75, 230.5, 215.25, 185.9), newArray(120.5, 118.25, 160.75, 150.1));
saveAs("Selection", dir + "/subpixel_polygon.roi");
roiManager("add");
makeSelection("freehand", newArray(20, 35, 50, 58, 52, 40, 25, 15), newArray(150, 140, 145, 160, 180, 190, 185, 170)); roiManager("add");
makeSelection("traced", newArray(240, 260, 260, 270, 270, 250, 250, 240), newArray(180, 180, 190, 190, 210, 210, 200, 200)); roiManager("add");
makeLine(5, 250, 310, 5); roiManager("add"); roiManager("select", 7); roiManager("rename", "profile");
makeOval(200, 30, 50, 40); roiManager("add");
makePoint(150, 200); roiManager("add");
makeSelection("polyline", newArray(60, 80, 90), newArray(220, 230, 210)); roiManager("add");
makeSelection("angle", newArray(100, 120, 140), newArray(240, 220, 240)); roiManager("add");
makeRectangle(150, 10, 10, 10); roiManager("add"); makeRectangle(170, 10, 10, 10); roiManager("add");
roiManager("select", newArray(12, 13)); roiManager("Combine"); roiManager("add");
roiManager("select", 13); roiManager("delete"); roiManager("select", 12); roiManager("delete");
makePolygon(20, 5, 300, 15, 312, 240, 150, 251, 8, 200); roiManager("add");
n = roiManager("count"); roiManager("select", n - 1); roiManager("rename", "large polygon");
roiManager("save", dir + "/RoiSet.zip");
f = File.open(dir + "/imagej_measurements.tsv");
print(f, "index\tname\ttype\tx\ty\twidth\theight\tarea\tmin\tmean\tmax\tsd");
for (i = 0; i < roiManager("count"); i++) {
  roiManager("select", i);
  name = Roi.getName;
  type = selectionType();
  getSelectionBounds(x, y, w, h);
  getStatistics(area, mean, min, max, sd);
  print(f, "" + i + "\t" + name + "\t" + type + "\t" + x + "\t" + y + "\t" + w + "\t" + h + "\t" + area + "\t" + min + "\t" + String.format("%.17g", mean) + "\t" + max + "\t" + String.format("%.17g", sd));
}
File.close(f);
EOF
imagej "$work/make.ijm" "$(realpath "$data")"

"$build/tools/roi_convert" "$data/tarvex_rois.set" "$data/tarvex_export.zip"
imagej "$work/list.ijm" "$(realpath "$data/tarvex_export.zip")"$'\n'"$(realpath "$data")/tarvex_export_listing.tsv"
echo "written: $(ls "$data" | tr '\n' ' ')"
