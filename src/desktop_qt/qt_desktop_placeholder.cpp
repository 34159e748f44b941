// Qt desktop layer.
