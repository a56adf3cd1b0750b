# two layers
stack = [
    [[1, 2, 3]],  # first
    [[-4, +5, 06,]],
]
