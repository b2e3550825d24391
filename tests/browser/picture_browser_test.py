#!/usr/bin/python3
"""The page of --picture as a real browser renders it: headless Chromium,
driven by Selenium, loads pages the built program made and the checks read
what it drew.

  picture_browser_test.py CASE --skyhaul PROGRAM --make-game MAKER --sample TABLE
                          [--run-under WRAPPER] [--screenshot PNG]

CASE is one of the functions named case_* below. Exits 77 (skipped) where
Chromium, its driver or Selenium is missing.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"

try:
    from selenium import webdriver
    from selenium.common.exceptions import NoAlertPresentException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    webdriver = None


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Tools:
    def __init__(self, args):
        self.skyhaul = args.skyhaul
        self.make_game = args.make_game
        self.sample = args.sample
        self.run_under = [args.run_under] if args.run_under else []
        self.screenshot = args.screenshot
        self.native = args.native

    def run(self, arguments, directory, expect=0):
        result = subprocess.run(self.run_under + [self.skyhaul] + arguments, cwd=directory,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        check(result.returncode == expect,
              "skyhaul %s ended with %d, not %d: %s" % (
                  " ".join(arguments), result.returncode, expect, result.stderr.decode(errors="replace")))
        return result

    def game(self, table, directory):
        subprocess.run(self.run_under + [self.make_game, table, directory], check=True,
                       capture_output=True, timeout=120)


def browser(scripts=True):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ["--headless=new", "--disable-gpu", "--window-size=1400,1000",
                     "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # root may not use the sandbox
    if not scripts:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def load(driver, path):
    url = "file://" + os.path.abspath(path)
    start = time.monotonic()
    driver.get(url)
    seconds = time.monotonic() - start
    return url, seconds


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]


def fetched(driver):
    """Every URL the page asked for, from the driver's network log."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def read_report(path):
    with open(path, encoding="utf-8") as f:
        lines = [json.loads(line) for line in f]
    return lines[0], lines[1:-1], lines[-1]


def shown(elements):
    return [e for e in elements if e.is_displayed()]


def decisions_shown(driver):
    return [int(e.get_attribute("data-decision"))
            for e in shown(driver.find_elements(By.CSS_SELECTOR, "#decisions li[data-decision]"))]


def click(driver, element):
    driver.execute_script(
        "arguments[0].dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true}))",
        element)


def position_key(d):
    return "%d,%d" % (d["x"], d["y"])


# What each kind of decision draws between its ships, by the documented
# values of data-outcome, for the sample game run with /no1.
SAMPLE_ARROWS = sorted([
    ("1000,1000", 1, 2, "stands"),
    ("1100,1100", 4, 5, "chain-broken"),
    ("1100,1100", 3, 4, "stands"),
    ("1200,1200", 6, 9, "contest-lost"),
    ("1200,1200", 8, 9, "contest-lost"),
    ("1200,1200", 7, 9, "contest-won"),
    ("1300,1300", 10, 11, "ring-opened"),
    ("1300,1300", 11, 12, "stands"),
    ("1300,1300", 12, 10, "chain-broken"),
    ("1400,1400", 13, 14, "refused"),
    ("1600,1600", 17, 17, "refused"),
    ("1700,1700", 18, 19, "refused"),
    ("1800,1800", 20, 21, "refused"),
    ("1900,1900", 22, 23, "ring-opened"),
    ("1900,1900", 23, 22, "stands"),
])


def sample_run(tools, scratch, *more):
    game = os.path.join(scratch, "game")
    tools.game(tools.sample, game)
    tools.run(["/no1", "--report", "report.jsonl", "--picture", "page.html"] + list(more), game)
    return game


def check_ends_meet(driver, figure):
    """Each arrow's drawn ends lie on the boxes of its two ships' nodes."""
    ends = driver.execute_script("""
        var figure = arguments[0], out = [];
        figure.querySelectorAll('[data-tow-from]').forEach(function (tow) {
          var path = tow.querySelector('path'), m = path.getScreenCTM(), n = path.getTotalLength();
          function at(l) { var p = path.getPointAtLength(l); return [m.a*p.x + m.c*p.y + m.e, m.b*p.x + m.d*p.y + m.f]; }
          function box(ship) {
            var c = figure.querySelector('[data-ship="' + ship + '"] circle').getBoundingClientRect();
            return [c.left, c.top, c.right, c.bottom];
          }
          out.push({from: tow.getAttribute('data-tow-from'), to: tow.getAttribute('data-tow-to'),
                    start: at(0), end: at(n), fromBox: box(tow.getAttribute('data-tow-from')),
                    toBox: box(tow.getAttribute('data-tow-to'))});
        });
        return out;""", figure)
    check(ends, "no arrows drawn in %s" % figure.get_attribute("data-position"))
    slack = 1.5
    for e in ends:
        for point, box, ship in ((e["start"], e["fromBox"], e["from"]), (e["end"], e["toBox"], e["to"])):
            inside = (box[0] - slack <= point[0] <= box[2] + slack and
                      box[1] - slack <= point[1] <= box[3] + slack)
            check(inside, "the arrow %s -> %s ends at %s, off ship %s's node %s" % (
                e["from"], e["to"], point, ship, box))
            check(box[2] - box[0] > 10, "ship %s's node is not drawn: %s" % (ship, box))
    return len(ends)


def case_sample_page(tools, scratch):
    """The host's page of the sample game: every decision with its line, the
    arrows on their ships, selection both ways, the kind filter, and a page
    that asks for nothing beyond itself."""
    game = sample_run(tools, scratch)
    run, decisions, end = read_report(os.path.join(game, "report.jsonl"))
    driver = browser()
    try:
        url, _ = load(driver, os.path.join(game, "page.html"))
        check(console_errors(driver) == [], "console: %s" % console_errors(driver))
        check(fetched(driver) == [url], "fetched beyond the file: %s" % fetched(driver))
        items = driver.find_elements(By.CSS_SELECTOR, "[data-decision]")
        check(len(items) == len(decisions) == 19, "%d decisions shown of %d" % (len(items), len(decisions)))
        for item, d, place in zip(items, decisions, range(1, 100)):
            check(item.get_attribute("data-decision") == str(place), "place %s" % item.get_attribute("data-decision"))
            line = item.find_element(By.CSS_SELECTOR, ".line")
            check(line.is_displayed() and line.text == d["line"], "%r shown as %r" % (d["line"], line.text))
            check(item.get_attribute("data-position") == position_key(d), "position of %r" % d["line"])
        check(decisions_shown(driver) == list(range(1, 20)), "not every decision is shown at first")
        counts = driver.find_element(By.CSS_SELECTOR, "[data-counts]").text
        check(counts.startswith("19 of 19 decisions at 10 positions"), "counts: %r" % counts)
        check("contest lost 2" in counts and "order refused 5" in counts, "counts: %r" % counts)
        run_text = driver.find_element(By.ID, "run").text
        for expected in ("--no-one-engine --break-free=0", run["started"], run["ship_file"],
                         run["ship_file_read"]["hash"], end["ship_file_saved"]["hash"], "Skyhaul 1.0.0"):
            check(expected in run_text, "the run record lacks %r: %r" % (expected, run_text))

        arrows = []
        marks = driver.find_elements(By.CSS_SELECTOR, "#map [data-position]")
        check(sorted(m.get_attribute("data-position") for m in marks) ==
              sorted({position_key(d) for d in decisions}), "the map's positions")
        # North up: a position further north is drawn higher.
        north = driver.find_element(By.CSS_SELECTOR, '#map [data-position="1900,1900"] circle').rect
        south = driver.find_element(By.CSS_SELECTOR, '#map [data-position="1000,1000"] circle').rect
        check(north["y"] < south["y"] and north["x"] > south["x"], "the map is not north up")
        for mark in marks:
            at = mark.get_attribute("data-position")
            click(driver, mark)
            figures = shown(driver.find_elements(By.CSS_SELECTOR, "#diagrams figure[data-position]"))
            check([f.get_attribute("data-position") for f in figures] == [at], "the map picked %s" % at)
            check(decisions_shown(driver) == [i + 1 for i, d in enumerate(decisions) if position_key(d) == at],
                  "the decisions of %s" % at)
            for tow in figures[0].find_elements(By.CSS_SELECTOR, "[data-tow-from]"):
                arrows.append((at, int(tow.get_attribute("data-tow-from")), int(tow.get_attribute("data-tow-to")),
                               tow.get_attribute("data-outcome")))
            if figures[0].find_elements(By.CSS_SELECTOR, "[data-tow-from]"):
                check_ends_meet(driver, figures[0])
            for ship in figures[0].find_elements(By.CSS_SELECTOR, "[data-ship]"):
                owner = ship.get_attribute("data-owner")
                cls = ship.get_attribute("class")
                check(("o" + owner) in cls.split() if owner else "o0" in cls.split(), "colour of %s" % cls)
        check(sorted(arrows) == SAMPLE_ARROWS, "arrows drawn: %s" % sorted(arrows))
        fuel = driver.find_elements(By.CSS_SELECTOR, '[data-position="1500,1500"] [data-ship="15"]')
        check(len(fuel) == 1 and fuel[0].get_attribute("data-refused") == "no-fuel", "ship 15 without fuel")
        reason = driver.find_element(By.CSS_SELECTOR, '[data-tow-from="18"]').get_attribute("data-reason")
        check(reason == "foreign-cloaked", "the reason of 18's order: %r" % reason)

        # And the other way: a decision picks its position.
        item = driver.find_element(By.CSS_SELECTOR, '[data-decision="9"]')
        click(driver, driver.find_element(By.CSS_SELECTOR, '[data-show-all]'))
        check(decisions_shown(driver) == list(range(1, 20)), "every position again")
        click(driver, item)
        figures = shown(driver.find_elements(By.CSS_SELECTOR, "#diagrams figure[data-position]"))
        check([f.get_attribute("data-position") for f in figures] == ["1300,1300"], "decision 9 picked its position")
        mark = driver.find_element(By.CSS_SELECTOR, '#map [data-position="1300,1300"]')
        check("sel" in mark.get_attribute("class").split(), "the map marks the position picked")
        text = figures[0].text
        for strength in ("500736", "70416", "32600"):
            check(strength in text, "strength %s beside its ship: %r" % (strength, text))
        if tools.screenshot:
            driver.set_window_size(1400, 1350)
            driver.execute_script("window.scrollTo(0, 0)")
            driver.save_screenshot(tools.screenshot)

        click(driver, driver.find_element(By.CSS_SELECTOR, '[data-show-all]'))
        Select(driver.find_element(By.CSS_SELECTOR, 'select[data-filter="kind"]')).select_by_value("rejected")
        check(decisions_shown(driver) == [i + 1 for i, d in enumerate(decisions) if d["kind"] == "rejected"],
              "the kind filter")
        check(driver.find_element(By.CSS_SELECTOR, "[data-shown]").text == "5", "the count of shown")
        check(console_errors(driver) == [], "console: %s" % console_errors(driver))
    finally:
        driver.quit()


def case_player_filter(tools, scratch):
    """Choosing a player leaves shown that player's decisions and positions."""
    game = sample_run(tools, scratch)
    _, decisions, _ = read_report(os.path.join(game, "report.jsonl"))
    driver = browser()
    try:
        load(driver, os.path.join(game, "page.html"))
        select = Select(driver.find_element(By.CSS_SELECTOR, 'select[data-filter="player"]'))
        values = [o.get_attribute("value") for o in select.options]
        players = sorted({p for d in decisions for p in d["players"]})
        check(values == [""] + [str(p) for p in players], "the player options: %s" % values)
        for player in players:
            select.select_by_value(str(player))
            mine = [i + 1 for i, d in enumerate(decisions) if player in d["players"]]
            check(decisions_shown(driver) == mine, "player %d: %s, not %s" % (player, decisions_shown(driver), mine))
            marks = shown(driver.find_elements(By.CSS_SELECTOR, "#map [data-position] circle"))
            places = sorted(m.find_element(By.XPATH, "..").get_attribute("data-position") for m in marks)
            check(places == sorted({position_key(decisions[i - 1]) for i in mine}), "player %d's positions" % player)
        select.select_by_value("")
        check(decisions_shown(driver) == list(range(1, 20)), "every player again")
        check(console_errors(driver) == [], "console: %s" % console_errors(driver))
    finally:
        driver.quit()


def named_ships(d):
    """The ships a decision names: those of its line, of its strengths and of
    its changes, and the target its changes cancel."""
    ships = {s["ship"] for s in d["ships"]} | {s["ship"] for s in d.get("strengths", [])}
    for c in d["changes"]:
        ships.add(c["ship"])
        if c["field"] == "TowTarget":
            ships.add(c["before"])
    return ships


def case_player_pages(tools, scratch):
    """A player's page from the report: that player's decisions and nothing
    else, no path or fingerprint of the host's, and it says whose it is."""
    game = sample_run(tools, scratch)
    run, decisions, end = read_report(os.path.join(game, "report.jsonl"))
    driver = browser()
    try:
        for player in range(1, 12):
            page = os.path.join(scratch, "player%d.html" % player)
            tools.run(["--picture", page, "--from-report", os.path.join(game, "report.jsonl"),
                       "--player", str(player)], scratch)
            with open(page, encoding="utf-8") as f:
                source = f.read()
            for secret in (game, run["ship_file"], run["ship_file_read"]["hash"], end["ship_file_saved"]["hash"],
                           "hullspec.dat", "Skyhaul.log"):
                check(secret not in source, "player %d's page holds %r" % (player, secret))
            load(driver, page)
            check(console_errors(driver) == [], "console: %s" % console_errors(driver))
            mine = [d for d in decisions if player in d["players"]]
            items = driver.find_elements(By.CSS_SELECTOR, "[data-decision]")
            check([i.find_element(By.CSS_SELECTOR, ".line").text for i in items] == [d["line"] for d in mine],
                  "player %d's lines" % player)
            check(decisions_shown(driver) == [decisions.index(d) + 1 for d in mine], "player %d's places" % player)
            allowed = set().union(*[named_ships(d) for d in mine]) if mine else set()
            drawn = {int(s.get_attribute("data-ship")) for s in driver.find_elements(By.CSS_SELECTOR, "[data-ship]")}
            check(drawn <= allowed, "player %d's page draws ships %s" % (player, sorted(drawn - allowed)))
            check(driver.find_element(By.TAG_NAME, "body").get_attribute("data-player") == str(player), "data-player")
            whose = driver.find_element(By.CSS_SELECTOR, ".whose").text
            check(("player %d" % player) in whose, "whose page: %r" % whose)
            run_text = driver.find_element(By.ID, "run").text
            check(run["started"] in run_text and "--no-one-engine" in run_text, "player %d's run record" % player)
    finally:
        driver.quit()


HOSTILE = "<img src=x onerror=alert(1)>"
# Windows keeps < and > out of names: markup written as references instead,
# which a page that did not escape them would show as markup.
HOSTILE_WINDOWS = "&lt;b&gt;x&amp;y'z"


def case_hostile_names(tools, scratch):
    """A directory named as markup shows as those characters and runs
    nothing, with scripts on and off; with scripts off the list is there."""
    hostile = HOSTILE_WINDOWS if tools.skyhaul.lower().endswith(".exe") else HOSTILE
    game = os.path.join(scratch, hostile)
    tools.game(tools.sample, game)
    tools.run(["/no1", "--picture", "page.html"], game)
    for scripts in (True, False):
        driver = browser(scripts)
        try:
            load(driver, os.path.join(game, "page.html"))
            try:
                alert = driver.switch_to.alert.text
            except NoAlertPresentException:
                alert = None
            check(alert is None, "an alert ran: %r" % alert)
            check(driver.execute_script("return document.images.length") == 0, "an image was made")
            run_text = driver.find_element(By.ID, "run").text
            check(hostile + os.sep + "ship.hst" in run_text.replace("\\", os.sep),
                  "the path is not shown as typed: %r" % run_text)
            items = shown(driver.find_elements(By.CSS_SELECTOR, "[data-decision]"))
            check(len(items) == 19, "%d decisions readable with scripts %s" % (len(items), scripts))
            check(items[0].find_element(By.CSS_SELECTOR, ".line").text == "Found a tow pair: 1 towing 2.",
                  "the first line")
            figures = shown(driver.find_elements(By.CSS_SELECTOR, "#diagrams figure"))
            check(len(figures) == (0 if scripts else 10), "%d diagrams shown" % len(figures))
            check(console_errors(driver) == [], "console: %s" % console_errors(driver))
        finally:
            driver.quit()


def big_game_table(path):
    """999 ships, nearly all towing: pairs, chains, contests, rings and
    refused orders, in groups of 1 to 12 ships."""
    rng = random.Random(27)
    lines = ["ships 999", "hull 15 2", "hull 22 6", "hull 44 1"]
    n = 1
    group = 0
    while n <= 999:
        size = min(rng.randint(1, 12), 1000 - n)
        x = 100 + (group % 40) * 70
        y = 100 + (group // 40) * 90
        for k in range(size):
            ship = n + k
            roll = rng.random()
            target = n + rng.randrange(size) if roll < 0.85 else rng.randint(1, 999)
            fuel = 0 if rng.random() < 0.03 else 100
            lines.append("ship %d %d %d %d %d %d %d %d %d 7 %d %d" % (
                ship, rng.randint(1, 11), x, y, rng.randint(1, 9), rng.randint(-80, 80), rng.randint(-80, 80),
                rng.randint(1, 9), rng.choice((15, 22, 44)), target, fuel))
        n += size
        group += 1
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def case_big_game(tools, scratch):
    """The page of a tow-heavy game of 999 ships: at most 1.5 MB, loaded
    within 1.5 s (the median of three loads in a browser already started)."""
    table = os.path.join(scratch, "big.txt")
    big_game_table(table)
    game = os.path.join(scratch, "big")
    tools.game(table, game)
    tools.run(["/no1", "--report", "report.jsonl", "--picture", "page.html"], game)
    _, decisions, _ = read_report(os.path.join(game, "report.jsonl"))
    size = os.path.getsize(os.path.join(game, "page.html"))
    print("big game: %d decisions, page of %d bytes" % (len(decisions), size))
    check(len(decisions) > 1000, "only %d decisions" % len(decisions))
    check(size <= 1_500_000, "the page has %d bytes" % size)
    driver = browser()
    try:
        load(driver, os.path.join(scratch, "nothing.html"))  # the browser started, before the clock
        times = []
        for _ in range(3):
            _, seconds = load(driver, os.path.join(game, "page.html"))
            times.append(seconds)
        print("big game: loaded in %s s" % ", ".join("%.3f" % t for t in times))
        median = sorted(times)[1]
        check(median <= 1.5, "the page loads in %.3f s" % median)
        check(len(driver.find_elements(By.CSS_SELECTOR, "[data-decision]")) == len(decisions), "every decision")
        check(console_errors(driver) == [], "console: %s" % console_errors(driver))
        select = Select(driver.find_element(By.CSS_SELECTOR, 'select[data-filter="player"]'))
        start = time.monotonic()
        select.select_by_value("3")
        print("big game: the player filter in %.3f s" % (time.monotonic() - start))
        check(decisions_shown(driver) == [i + 1 for i, d in enumerate(decisions) if 3 in d["players"]],
              "player 3's decisions")
    finally:
        driver.quit()


def case_same_page_as_native(tools, scratch):
    """A cross-built program (skyhaul.exe under Wine) makes the page that the
    program of this machine makes from the same report, byte for byte: the
    host's page and a player's, each from its own run's report."""
    check(tools.native and os.path.exists(tools.native), "no program of this machine: %s" % tools.native)
    game = sample_run(tools, scratch, "--player", "2")
    tools.game(tools.sample, os.path.join(scratch, "host"))
    host = os.path.join(scratch, "host")
    tools.run(["/no1", "--report", "report.jsonl", "--picture", "page.html"], host)
    for directory, player in ((host, []), (game, ["--player", "2"])):
        again = os.path.join(scratch, "again.html")
        result = subprocess.run([tools.native, "--picture", again, "--from-report",
                                 os.path.join(directory, "report.jsonl")] + player,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        check(result.returncode == 0, "this machine's program: %s" % result.stderr.decode(errors="replace"))
        with open(os.path.join(directory, "page.html"), "rb") as f:
            page = f.read()
        with open(again, "rb") as f:
            native = f.read()
        check(page == native, "the pages of %s differ" % (player or "the host"))
        with open(os.path.join(directory, "report.jsonl"), encoding="utf-8") as f:
            ship_file = json.loads(f.readline())["ship_file"]
        if not player:
            check(ship_file.replace("\\", "/").endswith("/host/ship.hst") and
                  HtmlEscapedText(ship_file) in page.decode(), "the page names %r" % ship_file)


def HtmlEscapedText(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;") \
        .replace("'", "&#39;")


# The cases that need no browser.
WITHOUT_BROWSER = {"same_page_as_native"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case")
    parser.add_argument("--skyhaul", required=True)
    parser.add_argument("--make-game", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--run-under")
    parser.add_argument("--screenshot")
    parser.add_argument("--native", help="the program of this machine, for a cross-built one to be held against")
    args = parser.parse_args()
    missing = [p for p in (CHROMIUM, DRIVER) if not os.path.exists(p)]
    if webdriver is None:
        missing.append("python3-selenium")
    if args.case == "same_page_as_native" and not (args.native and os.path.exists(args.native)):
        print("skipped: no program of this machine to hold the page against (make program)")
        return SKIPPED
    if missing and args.case not in WITHOUT_BROWSER:
        print("browser test skipped: %s missing (Debian: apt-get install chromium chromium-driver "
              "python3-selenium)" % ", ".join(missing))
        return SKIPPED
    case = globals().get("case_" + args.case)
    if case is None:
        print("no case %r" % args.case)
        return 2
    scratch = tempfile.mkdtemp(prefix="skyhaul-browser-")
    try:
        with open(os.path.join(scratch, "nothing.html"), "w") as f:
            f.write("<!DOCTYPE html><title>nothing</title>")
        case(Tools(args), scratch)
    except Failed as failure:
        print("FAILED: %s" % failure)
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("passed: %s" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
