// Display rules for progress, sizes and dates.

// A number with at most two decimals and no trailing zeros: 12.5, 45.67, 3.
export const twoDecimals = (value) => String(Number(value.toFixed(2)))

// Progress fraction (0 to 1) as a percentage.
export const percentOf = (fraction) => Number((Number(fraction) * 100).toFixed(2))

export const speedText = (speed) =>
  String(speed).split('KiB').join('KB').split('MiB').join('MB').split('GiB').join('GB')

// Unit words of the remaining time and their message keys, the longer word first.
const TIME_WORDS = [
  [['years', 'year'], 'time.time0'],
  [['weeks', 'week'], 'time.time2'],
  [['months', 'month'], 'time.time1'],
  [['days', 'day'], 'time.time3'],
  [['hours', 'hour'], 'time.time4'],
  [['minutes', 'minute'], 'time.time5'],
  [['seconds', 'second'], 'time.time6'],
]

// The remaining time; in Korean its English unit words are replaced by the table's words.
export function remainingText(remain, lang, t) {
  const text = String(remain)
  if (lang !== 'ko_kr') return text
  return TIME_WORDS.reduce(
    (result, [words, key]) => words.reduce((acc, word) => acc.split(word).join(t(key)), result),
    text,
  )
}

const UNITS = [
  [1073741824, 'GB'],
  [1048576, 'MB'],
  [1024, 'KB'],
]

// Package size and the space its installation needs (twice the package), from bytes.
export function sizeTexts(size) {
  if (typeof size !== 'number' || !Number.isFinite(size)) return { packageSize: '', spaceRequired: '' }
  if (size === 0) return { packageSize: '0', spaceRequired: '0' }
  const unit = UNITS.find(([bytes]) => size > bytes)
  if (!unit) return { packageSize: `${size}B`, spaceRequired: '0' }
  const [bytes, name] = unit
  return { packageSize: twoDecimals(size / bytes) + name, spaceRequired: twoDecimals((size * 2) / bytes) + name }
}

// "2024/03/15 10:00" split at "/" gives "03/15 10:00"; "2024-03-15" split at "-" gives "03/15".
export const monthDay = (date, separator) => String(date).split(separator).slice(1, 3).join('/')
