#!/usr/bin/env bash
# Makes the pictures of the user's guide (docs/guide.md, docs/guide-*.png): starts the built program on a
# virtual 1920 x 1200 screen through the screenshot tool, works it with xdotool as a user would (the
# window sits at the top-left corner of a screen without a window manager) and crops the result.
# Usage: tools/guide_screenshots.sh SCREENSHOT_TOOL [BUILD_FOLDER [PICTURE...]]
#        (default build folder: build-h; pictures: window statistics plots detection slices surface)
# Needs Debian's xvfb, imagemagick and xdotool; the surface plot also Mesa's software OpenGL (libgl1-mesa-dri).
set -euo pipefail

if [ "${1:-}" = "--drive" ]; then
    # Run by the screenshot tool on its display: the program and the clicks of one picture.
    shot=$2 program=$3
    click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
    typeInto() { click "$1" "$2"; xdotool key ctrl+a; xdotool type "$3"; xdotool key Tab; sleep 0.4; }
    # Screen positions: command tabs (Image 43, ROI 100, Statistics 167 at y 15), view tabs (View 38,
    # Statistics 108 at y 105), the image's top-left corner at (22, 189); at zoom 2 a pixel (x, y) of the
    # image is at (22 + 2x, 189 + 2y).
    # Image tab: Create Surface (267, 55), Edge Detecion (587, 55), Show Axes (1081, 55); ROI tab: Load ROI
    # (167, 65), Save ROI (222, 65), Detect ROI (452, 65) and its Threshold (595, 64).
    case "$shot" in
    detection)
        "$program" samples/spots.spe &
        sleep 3
        click 197 55 && xdotool key Up && sleep 1 # Image Scale 2
        click 100 15                              # ROI tab
        typeInto 595 64 60; click 452 65          # Threshold 60, Detect ROI
        ;;
    slices)
        "$program" samples/moving_spot.py &
        sleep 3
        click 1081 55 # Show Axes
        # The viewer at the top-left corner: its factors at (1470, 762), (1470, 819), (1470, 882) and the
        # right arrows of its sliders at (1262, 762), (1262, 822), (1262, 885), rows XY, XZ, YZ.
        xdotool search --sync --name "^Axes$" windowmove 0 0
        sleep 0.5
        typeInto 1470 762 6; typeInto 1470 819 6; typeInto 1470 882 6
        # Layer 6, where the spot sits at row 24 and column 29 (counted from 1): the cuts through it.
        xdotool mousemove 1262 762 click --repeat 5 --delay 150 1
        xdotool mousemove 1262 822 click --repeat 23 --delay 150 1
        xdotool mousemove 1262 885 click --repeat 28 --delay 150 1
        ;;
    surface)
        LIBGL_ALWAYS_SOFTWARE=1 "$program" samples/spots.spe &
        sleep 3
        click 267 55 # Create Surface
        xdotool search --sync --name "^Surface Plot$" windowmove 0 0
        ;;
    *)
        "$program" samples/spots.spe &
        sleep 3
        click 197 55 && xdotool key Up && sleep 1                       # Image Scale 2
        click 100 15                                                    # ROI tab
        click 57 65; click 246 413; click 310 477                       # rectangle (112,112)-(144,144)
        click 309 64; xdotool key Down Return; sleep 0.4                # ROI kind: Polygon
        click 57 65
        for p in "102 285" "150 281" "158 329" "110 337" "104 287"; do  # closes near the first click
            click $p
        done
        click 1167 65; click 42 209; click 102 269                      # background from (10,10)-(40,40)
        click 167 15                                                    # Statistics command tab
        click 847 65; click 402 539; click 482 599                      # cross section
        typeInto 62 64 2; typeInto 307 64 20; click 542 64              # scale bar: 2 px/um, 20 um, Show
        case "$shot" in
        window) ;;
        statistics)
            click 108 105 # Statistics view tab
            click 172 640 # second row of "ROI Statistics"
            ;;
        plots)
            click 108 105; click 172 640; click 752 65 # histogram of the selected ROI
            sleep 1
            # Out of the way of the next clicks until the profile is open, then side by side.
            xdotool search --sync --name "Histogram 0" windowsize 640 480 windowmove 1270 560
            click 38 105; click 950 644; click 987 65 # profile of the line
            sleep 1
            xdotool search --sync --name "Cross Section Plot 0" windowsize 640 480 windowmove 640 0
            xdotool search --sync --name "Histogram 0" windowmove 0 0
            ;;
        esac
        ;;
    esac
    sleep 600
    exit 0
fi

tool=${1:?usage: tools/guide_screenshots.sh SCREENSHOT_TOOL [BUILD_FOLDER [PICTURE...]]}
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$here/${2:-build-h}" && pwd)
cd "$here"
shift $(($# < 2 ? $# : 2))
shots=("$@")
[ ${#shots[@]} -gt 0 ] || shots=(window statistics plots detection slices surface)
for shot in "${shots[@]}"; do
    case "$shot" in
    window | statistics | plots | detection | slices | surface) ;;
    *) echo "unknown picture: $shot" >&2 && exit 2 ;;
    esac
done
# The program sits at the top of the build folder (in src/ in older build folders).
program=$build/tarvex
[ -x "$program" ] || program=$build/src/tarvex
for shot in "${shots[@]}"; do
    raw=$(mktemp --suffix=.png)
    # The tool picks a display number at random; try again when it was taken.
    for try in 1 2 3; do
        "$tool" "$raw" 45 -- "$here/tools/guide_screenshots.sh" --drive "$shot" "$program" \
            >/dev/null && break
        [ "$try" -lt 3 ] || exit 1
    done
    case "$shot" in
    plots) crop=1280x480+0+0 ;;
    detection) crop=1585x720+0+0 ;;
    slices) crop=1499x900+0+0 ;;
    surface) crop=800x640+0+0 ;;
    *) crop=1585x1074+0+0 ;;
    esac
    convert "$raw" -crop "$crop" +repage -strip "docs/guide-$shot.png"
    rm -f "$raw"
    echo "docs/guide-$shot.png"
done
