# Draws bench/run's decisions, a forest plot: for each goal, its value over its limit with the interval that decided
# it (a count's is the count alone), and the limit itself, at 1, as one line: a goal is met where all its interval
# lies left of the line. The scale is 4% either side of the limit, where the decisions are made; a goal further
# off stands at the edge, its value written beside it. bench/run writes the data file and calls:
#   gnuplot -e "data='FILE'; output='FILE.svg'; rows=N" bench/decisions.gnuplot
set terminal svg size 1100, 26 * rows + 140 font "sans,12" background "white" noenhanced
set output output
set title "Each goal's measure over its limit, with its interval: met where it all lies left of the line at 1"
set lmargin 60
set rmargin 12
set xlabel "measured / limit"
set xrange [0.96 : 1.04]
set xtics 0.01
set yrange [rows - 0.5 : -0.5]
set grid xtics lc rgb "#dddddd"
set key outside bottom center horizontal
set arrow from 1, graph 0 to 1, graph 1 nohead lw 2 lc rgb "#d03030"
plot data using 2:1:3:4:ytic(5) with xerrorbars pt 7 ps 0.7 lw 1.5 lc rgb "black" title "value over limit, with its interval", \
     data using 2:1:6 with labels offset 3.5, 0 notitle, \
     NaN with lines lw 2 lc rgb "#d03030" title "the limit"
