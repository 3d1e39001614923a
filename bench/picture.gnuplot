# Draws what bench/run measured: a row for each candidate with its rounds'
# times over the data page floor's in the same round (how they spread), their median with its 95% interval, and
# the goals, each where it lies. bench/run writes the data files into DIR and calls:
#   gnuplot -e "dir='DIR'; output='FILE.svg'; rows=N; rounds=R" bench/picture.gnuplot
set terminal svg size 1200, 34 * rows + 160 font "sans,12" background "white" noenhanced
set output output
set multiplot layout 1, 1 margins 0.22, 0.98, 0.2, 0.88 spacing 0.02 \
    title sprintf("Start and end of each program, as a multiple of the data page floor's in the same round (%d rounds)", rounds)
set logscale x
set xrange [0.8 : 10]
set xtics (1, 1.5, 2, 3, 4, 6, 8)
set mxtics 10
set grid xtics mxtics lc rgb "#dddddd"
set yrange [rows - 0.5 : -0.5]
set key at screen 0.6, screen 0.05 center horizontal maxrows 1 width 2
do for [way in "vfork"] {
    set title "started by vfork + execve"
    plot dir . "/spread-" . way . ".dat" using 2:3 with points pt 7 ps 0.25 lc rgb "#7f9fd0" title "rounds (quantiles)", \
         dir . "/summary-" . way . ".dat" using 2:1:3:4:ytic(way eq "vfork" ? strcol(5) : "") with xerrorbars pt 7 ps 0.7 lw 1.5 lc rgb "black" \
             title "median and 95% interval", \
         dir . "/goals-" . way . ".dat" using 2:($1 - 0.4):(0):(0.8) with vectors nohead lw 2 lc rgb "#d03030" \
             title "goal"
    unset key
}
unset multiplot
