# Sourced by the benchmark scripts: rounds of measurements that alternate in
# an order that rotates, so that a shared, noisy machine weighs on all alike,
# and the median of a column of figures.

# alternate_rounds ROUNDS NAME... runs the caller's `measure NAME` for each
# name in each round, prints one line per round and appends each figure, one
# a line, to the caller's associative array `figures`, under its name.
alternate_rounds() {
  local rounds="$1"
  shift
  local names=("$@") count=$# r k name value line
  for ((r = 0; r < rounds; r++)); do
    line="round $((r + 1)):"
    for ((k = 0; k < count; k++)); do
      name="${names[$(((r + k) % count))]}"
      value="$(measure "$name")"
      figures[$name]+="$value"$'\n'
      line+=" $name $value"
    done
    echo "$line"
  done
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
