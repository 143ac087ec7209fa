# SPDX-License-Identifier: MIT
# Reads the JSON output of the benchmarks and prints, per library, rate and
# tap count, what the interleaved benchmarks measured (the median of the
# repetitions when there are any), then the summary lines:
#   engine vs floor: no echo X.XX, 3 taps Y.YY      (smallest over libraries and rates)
#   echo cost: 3 taps X.XXx, 8 taps Y.YYx of no echo (largest)
#   vox end to end: X.XXx of the engine alone        (largest, when measured)
#   renderer speedup: no echo X.Xx, 3 taps Y.Yx      (smallest; always the last line)
function value(line) {
  sub(/^[^:]*: */, "", line)
  sub(/,.*/, "", line)
  return line + 0
}
function worse(key, v, larger) {
  if (!(key in worst) || (larger ? v > worst[key] : v < worst[key])) worst[key] = v
}
/"name":/ {
  name = $0
  sub(/.*"name": *"/, "", name)
  sub(/".*/, "", name)
  keep = name !~ /_(mean|stddev|cv)$/
  sub(/_median$/, "", name)
  sub(/\/iterations:.*/, "", name)
  kind = name ~ /\/speedup\// ? "speedup" : name ~ /\/floor\// ? "floor" : name ~ /^vox\// ? "vox" : ""
  if (kind == "") keep = 0
}
keep && kind == "speedup" && /"speedup":/ { ratio[name] = value($0) }
keep && kind == "speedup" && /"engine_Msps":/ { eng[name] = value($0) }
keep && kind == "speedup" && /"reference_Msps":/ { ref[name] = value($0) }
keep && kind == "floor" && /"(floor_0|floor_3|echo_3|echo_8)":/ {
  c = $0
  sub(/^ *"/, "", c)
  sub(/".*/, "", c)
  floor[name, c] = value($0)
  floornames[name] = 1
}
keep && kind == "vox" && /"ratio":/ { vox[name] = value($0) }
END {
  for (k in floornames) {
    split(k, f, "/")
    line = sprintf("%-8s %5d Hz: engine at %.2f of the floor without echo", f[1], f[3], floor[k, "floor_0"])
    worse("floor0", floor[k, "floor_0"], 0)
    if ((k, "echo_3") in floor) {
      line = line sprintf(", %.2f with 3 taps; echo cost 3 taps %.2fx, 8 taps %.2fx", floor[k, "floor_3"],
                          floor[k, "echo_3"], floor[k, "echo_8"])
      worse("floor3", floor[k, "floor_3"], 0)
      worse("echo3", floor[k, "echo_3"], 1)
      worse("echo8", floor[k, "echo_8"], 1)
    }
    print line
  }
  for (k in vox) {
    printf "%s: %.2fx of the engine alone\n", k, vox[k]
    worse("vox", vox[k], 1)
  }
  n = 0
  for (k in ratio) {
    split(k, f, "/")
    printf "%-8s %5d Hz %d taps: engine %6.1f Msamples/s, reference %6.1f Msamples/s, %.2fx\n", \
      f[1], f[3], f[4], eng[k], ref[k], ratio[k]
    worse("speedup" f[4], ratio[k], 0)
    ++n
  }
  if ("floor0" in worst && "floor3" in worst)
    printf "engine vs floor: no echo %.2f, 3 taps %.2f\n", worst["floor0"], worst["floor3"]
  if ("echo3" in worst) printf "echo cost: 3 taps %.2fx, 8 taps %.2fx of no echo\n", worst["echo3"], worst["echo8"]
  if ("vox" in worst) printf "vox end to end: %.2fx of the engine alone\n", worst["vox"]
  if (n == 0 || !("speedup0" in worst) || !("speedup3" in worst)) {
    print "renderer speedup: no results"
    exit 1
  }
  printf "renderer speedup: no echo %.1fx, 3 taps %.1fx\n", worst["speedup0"], worst["speedup3"]
}
