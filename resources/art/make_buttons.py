#!/usr/bin/env python3
"""Writes the button pictures of the launcher window as SVG files.

Each button is one SVG file holding its pictures one under the other, in the
order of STATES: the launcher cuts the file into equal rows. Change a look or a
text in the tables below and run this script again; the launcher renders the
SVG files when it starts, so nothing else needs re-rendering.

    python3 resources/art/make_buttons.py
"""

import os
from xml.sax.saxutils import escape

STATES = ["up", "hot", "pressed", "focused", "disabled"]
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "buttons")
SANS = "DejaVu Sans, Arial, sans-serif"

# Colours per look and state: fill top, fill bottom, border, text.
LOOKS = {
    "command": {
        "up": ("#4b3b72", "#2a2142", "#b8893e", "#f4ecff"),
        "hot": ("#6a53a0", "#3b2d5e", "#f3d58a", "#ffffff"),
        "pressed": ("#241c38", "#3a2e5a", "#b8893e", "#e0d6f5"),
        "focused": ("#4b3b72", "#2a2142", "#fff0c0", "#ffffff"),
        "disabled": ("#2d2a35", "#1f1d25", "#4d4638", "#7d7688"),
    },
    "stop": {
        "up": ("#8a2f25", "#4d1711", "#e08a5a", "#fff2ea"),
        "hot": ("#b0402f", "#66201a", "#ffc08a", "#ffffff"),
        "pressed": ("#4d1711", "#7a2a20", "#e08a5a", "#f3d8cc"),
        "focused": ("#8a2f25", "#4d1711", "#fff0c0", "#ffffff"),
        "disabled": ("#3a2a28", "#2a1e1c", "#5a4a40", "#8a7a76"),
    },
    "play": {
        "up": ("#ffd36b", "#c07a1c", "#fff0b8", "#3a1f00"),
        "hot": ("#ffe596", "#dc9228", "#ffffff", "#2a1400"),
        "pressed": ("#b8701a", "#f0b248", "#fff0b8", "#3a1f00"),
        "focused": ("#ffd36b", "#c07a1c", "#ffffff", "#3a1f00"),
        "disabled": ("#6b6358", "#4a443c", "#8a8272", "#2a2620"),
    },
    "tab": {
        "up": ("#1c1828", "#141120", "#3b3153", "#cfc4ee"),
        "hot": ("#2e2547", "#1c1730", "#b8893e", "#f3d58a"),
        "pressed": ("#120f1b", "#231d36", "#b8893e", "#f3d58a"),
        "focused": ("#1c1828", "#141120", "#f3d58a", "#ffffff"),
        "disabled": ("#1c1828", "#141120", "#3b3153", "#cfc4ee"),
    },
    "window": {
        "up": ("#2a2240", "#1a1528", "#6e4f22", "#d7c9f5"),
        "hot": ("#4b3b72", "#2a2142", "#f3d58a", "#ffffff"),
        "pressed": ("#1a1528", "#2a2240", "#b8893e", "#f3d58a"),
        "focused": ("#2a2240", "#1a1528", "#f3d58a", "#ffffff"),
        "disabled": ("#201d27", "#18161e", "#3d3830", "#5d5866"),
    },
    "close": {
        "up": ("#2a2240", "#1a1528", "#6e4f22", "#d7c9f5"),
        "hot": ("#b0402f", "#66201a", "#ffc08a", "#ffffff"),
        "pressed": ("#66201a", "#b0402f", "#ffc08a", "#ffffff"),
        "focused": ("#2a2240", "#1a1528", "#f3d58a", "#ffffff"),
        "disabled": ("#201d27", "#18161e", "#3d3830", "#5d5866"),
    },
}

# name: (width, height, look, text or mark, font size)
BUTTONS = {
    "play": (199, 41, "play", "Играть", 19),
    "update": (120, 22, "command", "Обновить", 11),
    "stop": (120, 22, "stop", "Остановить", 11),
    "guild_icons": (120, 22, "command", "Значки кланов", 11),
    "check": (120, 22, "command", "Проверка файлов", 10),
    "registration": (105, 22, "tab", "Регистрация", 11),
    "site": (70, 22, "tab", "Сайт", 11),
    "forum": (77, 22, "tab", "Форум", 11),
    "account": (137, 22, "tab", "Личный кабинет", 11),
    "minimize": (13, 13, "window", "minimize", 0),
    "close": (15, 13, "close", "close", 0),
    "hand_install": (16, 16, "command", "folder", 0),
}


def gradient(gid, top, bottom):
    return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            '</linearGradient>')


def mark(kind, w, h, colour):
    """A drawn sign in place of a text: the window buttons and the folder."""
    if kind == "minimize":
        return f'<rect x="3" y="{h - 5}" width="{w - 6}" height="2" fill="{colour}"/>'
    if kind == "close":
        return (f'<path d="M 4,3 L {w - 4},{h - 3} M {w - 4},3 L 4,{h - 3}" '
                f'stroke="{colour}" stroke-width="1.8" stroke-linecap="round"/>')
    if kind == "folder":
        return (f'<path d="M 3,5 L 7,5 L 8,6.5 L 13,6.5 L 13,12.5 L 3,12.5 Z" fill="{colour}" '
                'fill-opacity="0.9"/>')
    raise ValueError(kind)


def state_picture(index, state, w, h, look, label, size):
    top, bottom, border, text = LOOKS[look][state]
    y = index * h
    gid = f"fill_{state}"
    radius = 6 if look == "play" else 3
    parts = [gradient(gid, top, bottom),
             f'<g transform="translate(0,{y})">',
             f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{radius}" '
             f'fill="url(#{gid})" stroke="{border}" stroke-width="1"/>']
    if state in ("hot", "focused") and look != "tab":
        # A thin light line under the top edge: the button glows on mouse-over.
        parts.append(f'<rect x="3" y="1.5" width="{w - 6}" height="1" fill="#ffffff" fill-opacity="0.35"/>')
    if look == "tab" and state in ("hot", "pressed"):
        parts.append(f'<rect x="8" y="{h - 3}" width="{w - 16}" height="1.5" fill="{border}"/>')
    if label in ("minimize", "close", "folder"):
        parts.append(mark(label, w, h, text))
    else:
        baseline = h / 2 + size * 0.36 + (1 if state == "pressed" else 0)
        weight = "bold" if look in ("play", "command", "stop") else "normal"
        parts.append(f'<text x="{w / 2}" y="{baseline:.1f}" text-anchor="middle" font-family="{SANS}" '
                     f'font-size="{size}" font-weight="{weight}" fill="{text}">{escape(label)}</text>')
    parts.append("</g>")
    return "".join(parts)


def button_svg(w, h, look, label, size):
    rows = [state_picture(i, s, w, h, look, label, size) for i, s in enumerate(STATES)]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- Written by make_buttons.py: rows are the states ' + ", ".join(STATES) + ". -->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h * len(STATES)}" '
            f'viewBox="0 0 {w} {h * len(STATES)}">\n' + "\n".join(rows) + "\n</svg>\n")


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (w, h, look, label, size) in BUTTONS.items():
        with open(os.path.join(OUT, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(button_svg(w, h, look, label, size))


if __name__ == "__main__":
    main()
