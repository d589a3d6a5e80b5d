/** Decorative line drawings of the four steps, in the sidebar and accent colours. */
export function LaunchArt({ step, sparkle }: { step: number; sparkle: number }) {
  return (
    <svg className="launch-art" viewBox="0 0 240 150" aria-hidden="true" focusable="false">
      {step === 0 ? (
        <g>
          <rect x="90" y="20" width="60" height="110" rx="10" className="launch-ink" />
          <rect x="30" y="40" width="52" height="22" rx="8" className="launch-accent" />
          <rect x="158" y="70" width="56" height="22" rx="8" className="launch-accent" />
          <path d="M190 30 q10 10 0 20 M200 24 q18 16 0 32" className="launch-ink" />
        </g>
      ) : step === 1 ? (
        <g>
          <rect x="70" y="30" width="100" height="80" rx="10" className="launch-ink" />
          <circle cx="100" cy="60" r="12" className="launch-accent" />
          <path d="M122 56 h34 M122 70 h24 M84 92 h72" className="launch-ink" />
          <circle cx="40" cy="50" r="10" className="launch-ink" />
          <circle cx="200" cy="100" r="10" className="launch-ink" />
        </g>
      ) : step === 2 ? (
        <g>
          <rect x="40" y="30" width="44" height="44" rx="8" className="launch-ink" />
          <rect x="98" y="30" width="44" height="44" rx="8" className="launch-ink" />
          <rect x="40" y="86" width="44" height="44" rx="8" className="launch-ink" />
          <rect x="98" y="86" width="44" height="44" rx="8" className="launch-accent" />
          <circle cx="180" cy="80" r="18" className="launch-accent" />
          <path d="M180 70 v20 M170 80 h20" className="launch-ink" />
        </g>
      ) : (
        <g>
          <circle cx="120" cy="75" r="18" className="launch-accent" />
          {[
            [50, 30],
            [190, 30],
            [50, 120],
            [190, 120],
          ].map(([x, y]) => (
            <g key={`${x}-${y}`}>
              <path d={`M120 75 L${x} ${y}`} className="launch-ink" />
              <circle cx={x} cy={y} r="12" className="launch-ink launch-fill" />
            </g>
          ))}
        </g>
      )}
      {[
        [24, 18],
        [216, 130],
        [210, 16],
      ].map(([x, y], i) => (
        <path key={i} d={`M${x} ${y! - 6} v12 M${x! - 6} ${y} h12`} className={`launch-sparkle${(sparkle + i) % 4 === 0 ? ' is-bright' : ''}`} />
      ))}
    </svg>
  );
}
