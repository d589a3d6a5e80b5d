import { Search, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import './shared.css';

type SearchFieldProps = {
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  'aria-label'?: string;
  debounce?: number;
};

export function SearchField({
  value,
  onChange,
  placeholder = 'Search…',
  'aria-label': ariaLabel = 'Search',
  debounce = 300,
}: SearchFieldProps) {
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const onChangeRef = useRef(onChange);
  useLayoutEffect(() => {
    onChangeRef.current = onChange;
  });

  // A new value from outside replaces what is typed (adjusted while rendering, not in an effect).
  const [given, setGiven] = useState(value);
  if (value !== given) {
    setGiven(value);
    setText(value);
  }
  useEffect(() => () => clearTimeout(timer.current), []);

  const handleType = (next: string) => {
    setText(next);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => onChangeRef.current(next), debounce);
  };
  const handleClear = () => {
    clearTimeout(timer.current);
    setText('');
    onChangeRef.current('');
  };

  return (
    <div className="search-field">
      <Search size={15} className="search-field-icon" aria-hidden="true" />
      <input
        type="search"
        className="input"
        value={text}
        placeholder={placeholder}
        aria-label={ariaLabel}
        onChange={(event) => handleType(event.target.value)}
      />
      {text ? (
        <button type="button" className="search-field-clear icon-btn" aria-label="Clear search" onClick={handleClear}>
          <X size={14} />
        </button>
      ) : null}
    </div>
  );
}
